#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

#include "drills/DrillTextGeneration.hpp"
#include "drills/DrillTextSource.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

class DatabaseManager;
class MainThreadExecutor;
class WordList;

// The texts of the drills the user is likely to start next. A launch is
// answered at once from the cache, or with an instant text that needs no
// database; `prewarm` seeds instant texts for the coming drills and, after a
// short pause, replaces the first of them by a text generated from the
// user's typing on a utility task. Main thread only; nothing is persisted.
class DrillTextStore final : public DrillTextSource {
public:
    static constexpr std::size_t kMaxCacheCount = 48;
    static constexpr std::size_t kMaxPrewarmCount = 16;
    static constexpr std::size_t kMaxRichPrewarmCount = 1;
    static constexpr std::uint64_t kRichPrewarmDelayNanoseconds = 750'000'000;
    static constexpr double kSlowGenerationThresholdMs = 350;

    struct CacheKey {
        std::string inputSourceId;
        DrillType drillType = DrillType::keyFocus;
        DrillFormat exerciseFormat = DrillFormat::classic;
        std::string target;
        std::string targetsSignature;
        std::optional<std::int64_t> plannedStepId;
        std::string language;
        std::string codeLanguage;
        auto tie() const {
            return std::tie(inputSourceId, drillType, exerciseFormat, target, targetsSignature, plannedStepId,
                            language, codeLanguage);
        }
        bool operator==(const CacheKey& other) const { return tie() == other.tie(); }
        bool operator<(const CacheKey& other) const { return tie() < other.tie(); }
        // The key's fields joined by "|", the step id in decimal or "none".
        std::string signature() const;
    };

    enum class Source { launchFallback, generated };

    struct Dependencies {
        WordList* wordList = nullptr;          // default: the shared word lists
        DatabaseManager* database = nullptr;   // none: every generation falls back
        TaskPool* pool = nullptr;              // default: the shared pool
        MainThreadExecutor* mainThread = nullptr;  // default: the installed one
        // Waits `ns` unless `stop` is requested first; true when the wait ran out.
        std::function<bool(std::uint64_t ns, std::stop_token stop)> sleep;
        // The generated text of a diagnosis with the given reads; default: `DrillTextGenerator`.
        std::function<std::string(const DrillDiagnosis&, const std::string& inputSourceId,
                                  const DrillTextReadContext&)>
            generate;
    };

    explicit DrillTextStore(Dependencies dependencies);
    ~DrillTextStore() override;

    CacheKey cacheKey(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) const;

    std::string launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    std::optional<std::string> cachedText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    void invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) override;
    void prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) override;

    // A launch by click: the cached text, else a stored instant text whose generation starts.
    std::string prepareLaunch(const DrillDiagnosis& diagnosis, const std::string& inputSourceId);
    std::string prepareFallback(const DrillDiagnosis& diagnosis, const CacheKey& key, const std::string& reason);
    void cancelPrewarm() override;

    // For tests and diagnostics.
    std::optional<Source> cachedSource(const CacheKey& key) const;
    const std::vector<CacheKey>& cacheOrder() const { return cacheOrder_; }
    // Whether a prewarm task was started and neither ended nor was cancelled.
    bool isPrewarming() const { return prewarmStop_ && !prewarmStop_->stop_requested() && prewarmRunning_; }
    // How many prewarm tasks were started (a repeated list starts none).
    int prewarmTaskCount() const { return prewarmTaskCount_; }

private:
    struct Entry {
        std::string text;
        Source source = Source::launchFallback;
    };
    struct Item {
        DrillDiagnosis diagnosis;
        CacheKey key;
    };
    enum class Outcome { hit, generated, inFlight, cancelled };
    struct PrewarmCounts;

    void insertText(std::string text, const CacheKey& key, Source source);
    void runRichItem(std::shared_ptr<PrewarmCounts> counts, Item item, std::string inputSourceId,
                     std::shared_ptr<std::stop_source> stop);
    void finishPrewarm(const PrewarmCounts& counts, const std::shared_ptr<std::stop_source>& stop);
    // What a generation needs, shared with its task so it outlives the store.
    struct Generation {
        WordList* wordList = nullptr;
        DatabaseManager* database = nullptr;
        std::function<std::string(const DrillDiagnosis&, const std::string&, const DrillTextReadContext&)> generate;
    };
    struct Generated {
        std::string text;
        Source source = Source::generated;
    };
    static Generated generateOffMain(const Generation& generation, const Item& item, const std::string& inputSourceId);

    Dependencies deps_;
    WordList& wordList_;
    TaskPool& pool_;
    MainThreadExecutor& mainThread_;
    std::shared_ptr<const Generation> generation_;
    std::shared_ptr<bool> alive_;
    std::map<CacheKey, Entry> cachedTextByKey_;
    std::vector<CacheKey> cacheOrder_;
    std::set<CacheKey> inFlightKeys_;
    std::shared_ptr<std::stop_source> prewarmStop_;
    bool prewarmRunning_ = false;
    int prewarmTaskCount_ = 0;
    std::optional<std::string> lastPrewarmSignature_;
};

}  // namespace tarnwick
