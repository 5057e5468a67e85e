#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DashboardStartupCoordinator.hpp"
#include "app/DashboardStores.hpp"
#include "diagnosis/KeyDiagnosisEngine.hpp"
#include "keyboard/KeyDetailLoader.hpp"
#include "shared/Signal.hpp"
#include "vocabulary/KeyDiagnosisReason.hpp"

namespace tarnwick {

class AppDisplayNames;
class DatabaseManager;
class InsightsStore;
class KeyboardStore;
class OneShotTimer;
class ProblemWordsStore;
class TrainingStore;
class TrendsStore;
struct DrillAttribution;

// The stores of the dashboard's data tabs, made for one dashboard: Trends,
// Words (the problem words), Keyboard, Training and Insights, over one
// database and the keyboard layout in use, and the reads their views add (a
// key's detail, the Training tab's graduation toasts). The stores keyed by
// layout notice a new one only at their next request, and nothing else asks
// while the user merely switches layouts: each started store is asked at
// once, so no tab keeps the old layout's figures and lists. Each mastery run
// reaches the Keyboard and Training stores while they run. Main thread.
// The per-key reasons of a layout: those kept in the database when nothing
// they are computed from changed since, else `diagnose(readIntent)`'s, then
// kept. A caller while another diagnoses for the same counts waits for its
// reasons; one in the foreground moves that diagnosis's remaining reads to
// the foreground (`readIntent`). Blocks.
std::optional<KeyDiagnosisEngine::KeyReasons> keptOrDiagnosedKeyReasons(
    DatabaseManager& db, const std::string& layoutID,
    const std::function<std::optional<KeyDiagnosisEngine::Diagnosis>(const KeyDiagnosisEngine::ReadIntent&)>&
        diagnose);

class TabStores {
public:
    struct Dependencies {
        // The database the stores read; null: the process-wide one once it is
        // configured, and nothing before (a window without one, in the views'
        // tests, charts and lists nothing).
        DatabaseManager* database = nullptr;
        // The stores' waits on the main loop; required.
        DashboardStartupCoordinator::Sleep sleep;
        // The Insights store's deferred refresh; required.
        std::unique_ptr<OneShotTimer> insightsDelayTimer;
        // The names of applications in the per-key reasons; required.
        std::shared_ptr<AppDisplayNames> appNames;
        // Emitted on the main thread after a mastery run finished; none: no such refresh.
        Signal<>* masteryRecomputed = nullptr;
        // Recomputes mastery when due and waits for it (worker threads): the
        // Keyboard store's start and each Training load ask first. None: they do not.
        std::function<void()> recomputeMasteryIfDue;
    };

    explicit TabStores(Dependencies dependencies);
    TabStores(const TabStores&) = delete;
    TabStores& operator=(const TabStores&) = delete;

    // Adds each store's start to the staged start, where `hooks` holds none
    // for it yet, and its stop, in the order trends, words, keyboard,
    // training, insights.
    void addStartsAndStops(DashboardStores::Hooks& hooks) const;

    const std::shared_ptr<TrendsStore>& trends() const { return trends_; }
    const std::shared_ptr<ProblemWordsStore>& problemWords() const { return problemWords_; }
    const std::shared_ptr<KeyboardStore>& keyboard() const { return keyboard_; }
    const std::shared_ptr<TrainingStore>& training() const { return training_; }
    const std::shared_ptr<InsightsStore>& insights() const { return insights_; }

    // The database the stores read now; null without one. Any thread.
    DatabaseManager* database() const { return database_(); }
    // The keyboard layout in use; empty before capture knows one.
    static std::string currentLayoutID();
    // What the Keyboard tab's key detail reads: a key's daily accuracy and
    // its motor roles, from the stores' database.
    KeyDetailLoader::Dependencies keyDetailReads() const;
    // The graduations the Training tab has not celebrated yet; `done` runs on
    // the main thread, and not at all when they cannot be read (no toast this time).
    void fetchPendingCelebrations(std::function<void(std::vector<DrillAttribution>)> done) const;
    // Marks them celebrated off the main thread; ones not marked show again
    // once the quiet hour has passed.
    void markCelebrated(std::vector<std::int64_t> ids) const;

private:
    using DatabaseLookup = std::function<DatabaseManager*()>;
    static DatabaseLookup lookUpDatabase(DatabaseManager* given);
    static std::shared_ptr<TrendsStore> makeTrends(const DatabaseLookup& database, const Dependencies& dependencies);
    static std::shared_ptr<ProblemWordsStore> makeProblemWords(const DatabaseLookup& database,
                                                               const Dependencies& dependencies);
    static std::shared_ptr<KeyboardStore> makeKeyboard(const DatabaseLookup& database,
                                                       const Dependencies& dependencies);
    static std::shared_ptr<TrainingStore> makeTraining(const DatabaseLookup& database,
                                                       const Dependencies& dependencies);
    static std::shared_ptr<InsightsStore> makeInsights(Dependencies& dependencies);
    void followLayoutAndMastery(Signal<>* masteryRecomputed);

    DatabaseLookup database_;
    std::shared_ptr<TrendsStore> trends_;
    std::shared_ptr<ProblemWordsStore> problemWords_;
    std::shared_ptr<KeyboardStore> keyboard_;
    std::shared_ptr<TrainingStore> training_;
    std::shared_ptr<InsightsStore> insights_;
    ScopedConnection masteryWatch_;
    ScopedConnection layoutWatch_;
    ScopedConnection sweepWatch_;
    ScopedConnection fillsWatch_;
};

}  // namespace tarnwick
