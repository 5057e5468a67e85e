#include "app/TabStores.hpp"

#include <atomic>
#include <compare>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>

#include "app/InsightsStore.hpp"
#include "app/KeptTrainingSnapshot.hpp"
#include "app/TarnwickApp.hpp"
#include "capture/InputSourceManager.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "diagnosis/BottleneckEngine.hpp"
#include "diagnosis/KeyDiagnosisEngine.hpp"
#include "diagnostics/CaughtError.hpp"
#include "keyboard/KeptKeyReasons.hpp"
#include "keyboard/KeyboardStore.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/DrillCelebrationQueries.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/RefreshTurns.hpp"
#include "shared/TaskPool.hpp"
#include "stages/CurrentStageStore.hpp"
#include "training/TrainingSnapshotLoader.hpp"
#include "training/TrainingStartupCache.hpp"
#include "training/TrainingStore.hpp"
#include "trends/TrendsStore.hpp"
#include "view_components/AppDisplayNames.hpp"
#include "view_components/FloatingPanelWindow.hpp"
#include "words/ProblemWordsStore.hpp"

namespace tarnwick {

namespace {

// The day the drill nudge last showed, so it shows at most once a day.
constexpr const char* kLastDrillNudgeDateKey = "lastDrillNudgeDate";

using Startup = DashboardStartupCoordinator::StartupStore;

// The current stage's raw value, as the Training store keeps it.
std::optional<std::string> trainingCurrentStage() {
    const auto classification = CurrentStageStore::shared().classification();
    return classification && classification->stage
               ? std::optional<std::string>(std::to_string(rawValue(*classification->stage)))
               : std::nullopt;
}

// Saves the snapshot the Training store applied as the next launch's first paint.
void saveTrainingStartupCache(DatabaseManager* db, const TrainingSnapshot& snapshot) {
    if (!db) return;
    TaskPool::shared().submit(TaskPriority::utility, [db, key = TrainingStartupCache::key(snapshot.layoutID),
                                                      text = TrainingStartupCache::encode(snapshot, currentTimeMs())] {
        try {
            settings_queries::saveSetting(*db, key, text);
        } catch (...) {
            // A cache that is not saved only costs the next launch its first paint.
            logCaughtError("tab_stores.training_startup_cache_save");
        }
    });
}

// The diagnoses running, by database, layout and the token they will be kept
// at: a second caller with the same token waits for the first's reasons, and
// one waiting in the foreground moves the rest of its reads there.
struct KeyDiagnosisInFlightKey {
    const DatabaseManager* database;
    std::string layoutID;
    std::string token;
    auto operator<=>(const KeyDiagnosisInFlightKey&) const = default;
};
struct KeyDiagnosisInFlight {
    std::shared_future<std::optional<KeyDiagnosisEngine::KeyReasons>> reasons;
    std::shared_ptr<std::atomic<bool>> awaitedInForeground;
};
std::mutex keyDiagnosesMutex;
std::map<KeyDiagnosisInFlightKey, KeyDiagnosisInFlight> keyDiagnosesInFlight;

std::optional<KeyDiagnosisEngine::Diagnosis> diagnoseKeyReasons(DatabaseManager& db, const std::string& layoutID,
                                                                const std::shared_ptr<AppDisplayNames>& appNames,
                                                                const KeyDiagnosisEngine::ReadIntent& readIntent) {
    return KeyDiagnosisEngine::tryDiagnoseForKeeping(
        layoutID, db, KeyDiagnosisEngine::fingerKeysFor(layoutID),
        [appNames](const std::string& bundleId) { return appNames->appDisplayName(bundleId); }, currentTimeMs(),
        readIntent);
}

}  // namespace

std::optional<KeyDiagnosisEngine::KeyReasons> keptOrDiagnosedKeyReasons(
    DatabaseManager& db, const std::string& layoutID,
    const std::function<std::optional<KeyDiagnosisEngine::Diagnosis>(const KeyDiagnosisEngine::ReadIntent&)>&
        diagnose) {
    const auto reasonsOf = [](std::optional<KeyDiagnosisEngine::Diagnosis> diagnosis) {
        return diagnosis ? std::optional(std::move(diagnosis->reasons)) : std::nullopt;
    };
    // Read before the diagnosis: typing meanwhile leaves an older token, and the next launch computes again.
    // A few indexed reads that decide what the tab shows first: on the
    // foreground lane, not behind the utility lane's scans.
    std::string token;
    try {
        auto lookup = db.scheduledRead(
            "keyboard_store.kept_key_reasons",
            [&](Connection& reader) { return kept_key_reasons::lookUp(reader, layoutID, currentTimeMs()); },
            DatabaseQueryIntent::foreground);
        if (lookup.kept) return lookup.kept;
        token = std::move(lookup.token);
    } catch (const std::exception& error) {
        logCaughtError("tab_stores.kept_key_reasons", error);
        token.clear();
    }
    if (token.empty()) return reasonsOf(diagnose({}));
    // At launch the repair sweep's keep (in the background) and the Keyboard
    // tab's first load ask together: one diagnosis serves both.
    const KeyDiagnosisInFlightKey key{&db, layoutID, token};
    std::promise<std::optional<KeyDiagnosisEngine::KeyReasons>> promise;
    const auto awaitedInForeground = std::make_shared<std::atomic<bool>>(false);
    {
        std::unique_lock lock(keyDiagnosesMutex);
        if (const auto running = keyDiagnosesInFlight.find(key); running != keyDiagnosesInFlight.end()) {
            auto [reasons, foreground] = running->second;
            lock.unlock();
            if (currentDatabaseQueryIntent() == DatabaseQueryIntent::foreground) *foreground = true;
            return reasons.get();
        }
        keyDiagnosesInFlight.emplace(key, KeyDiagnosisInFlight{promise.get_future().share(), awaitedInForeground});
    }
    const auto readIntent = [awaitedInForeground, own = currentDatabaseQueryIntent()] {
        return *awaitedInForeground ? DatabaseQueryIntent::foreground : own;
    };
    const auto settle = [&](auto&& fulfil) {
        {
            std::lock_guard lock(keyDiagnosesMutex);
            keyDiagnosesInFlight.erase(key);
        }
        fulfil();
    };
    std::optional<KeyDiagnosisEngine::Diagnosis> diagnosis;
    try {
        diagnosis = diagnose(readIntent);
    } catch (...) {
        settle([&] { promise.set_exception(std::current_exception()); });
        throw;
    }
    if (diagnosis) {
        try {
            db.requireWriter()->write([&](Connection& writer) {
                kept_key_reasons::Record record{token, diagnosis->swapsDecided, diagnosis->reasons, std::nullopt};
                if (record.swapsDecided)
                    record.words = kept_key_reasons::keptWords(writer, token, diagnosis->wordsFromMs,
                                                               diagnosis->anyWordRead, currentTimeMs());
                kept_key_reasons::save(writer, layoutID, record);
            });
        } catch (const std::exception& error) {
            logCaughtError("tab_stores.keep_key_reasons", error);  // the next launch computes them again
        }
    }
    // Kept before it leaves the table: a caller after it finds them kept.
    auto reasons = reasonsOf(std::move(diagnosis));
    settle([&] { promise.set_value(reasons); });
    return reasons;
}

TabStores::TabStores(Dependencies dependencies)
    : database_(lookUpDatabase(dependencies.database)),
      trends_(makeTrends(database_, dependencies)),
      problemWords_(makeProblemWords(database_, dependencies)),
      keyboard_(makeKeyboard(database_, dependencies)),
      training_(makeTraining(database_, dependencies)),
      insights_(makeInsights(dependencies)) {
    followLayoutAndMastery(dependencies.masteryRecomputed);
    // The per-key reasons kept again for the next launch, on the caller's thread.
    const auto keepKeyReasons = [database = database_, appNames = dependencies.appNames] {
        auto* db = database();
        const auto layoutID = currentLayoutID();
        if (!db || !appNames || layoutID.empty() || db->backgroundStopToken().stop_requested()) return;
        keptOrDiagnosedKeyReasons(*db, layoutID, [&](const KeyDiagnosisEngine::ReadIntent& intent) {
            return diagnoseKeyReasons(*db, layoutID, appNames, intent);
        });
    };
    // The repair sweep stamps old words in place once per launch, mostly after
    // the Keyboard tab kept its reasons: kept again now, the next launch finds
    // them current instead of diagnosing the whole history again.
    sweepWatch_ = ClassificationRepairSweep::wordsClassified().connect(keepKeyReasons);
    // The one-time fills rewrite the history in place (spelling flags, error
    // kinds), which the tabs' change watches, following new rows, do not see.
    // Once they end, the Training tab loads again and the per-key reasons are
    // kept again, so this run shows the final figures and the next launch
    // finds both current. The Trends tab's ranges load again too, and store
    // the daily peaks the fills' holding the writer kept from being stored.
    // The Words and Keyboard tabs' put-off refreshes follow at their usual
    // spacing, the Keyboard tab's once the reasons are kept, which it then
    // reads rather than diagnosing them beside the keep.
    fillsWatch_ = TarnwickApp::historyFillsEnded().connect(
        [keepKeyReasons, database = database_, training = std::weak_ptr(training_),
         trends = std::weak_ptr(trends_), words = std::weak_ptr(problemWords_),
         keyboard = std::weak_ptr(keyboard_)] {
            if (auto* db = database(); !db || db->backgroundStopToken().stop_requested()) return;
            MainThreadExecutor::current().post([training, trends, words] {
                if (const auto store = training.lock(); store && store->hasStarted())
                    store->requestRefresh(TrainingStore::RefreshReasonKind::dbChange);
                if (const auto store = trends.lock(); store && store->hasStarted())
                    store->requestRefresh(TrendsStore::RefreshReason::dbChange);
                if (const auto store = words.lock()) store->historyFillsEnded();
            });
            keepKeyReasons();
            MainThreadExecutor::current().post([keyboard] {
                if (const auto store = keyboard.lock()) store->historyFillsEnded();
            });
        });
}

TabStores::DatabaseLookup TabStores::lookUpDatabase(DatabaseManager* given) {
    return [given]() -> DatabaseManager* {
        if (given) return given;
        return DatabaseManager::sharedIfConfigured();  // none in a window without a database (view tests)
    };
}

std::string TabStores::currentLayoutID() {
    const auto inputSources = InputSourceManager::shared();  // none before capture is built
    return inputSources ? inputSources->currentLayoutID() : std::string();
}

std::shared_ptr<TrendsStore> TabStores::makeTrends(const DatabaseLookup& database, const Dependencies& dependencies) {
    TrendsStore::Dependencies trends;
    trends.database = database;
    trends.currentLayoutID = &currentLayoutID;
    trends.sleep = dependencies.sleep;
    trends.refreshTurns = &RefreshTurns::shared();
    return TrendsStore::create(std::move(trends));
}

std::shared_ptr<ProblemWordsStore> TabStores::makeProblemWords(const DatabaseLookup& database,
                                                               const Dependencies& dependencies) {
    ProblemWordsStore::Dependencies problemWords;
    problemWords.database = database;
    problemWords.currentLayoutID = &currentLayoutID;
    problemWords.sleep = dependencies.sleep;
    problemWords.refreshTurns = &RefreshTurns::shared();
    problemWords.historyFillsRunning = &TarnwickApp::historyFillsRunningWhileIdle;
    return ProblemWordsStore::create(std::move(problemWords));
}

std::shared_ptr<KeyboardStore> TabStores::makeKeyboard(const DatabaseLookup& database,
                                                       const Dependencies& dependencies) {
    KeyboardStore::Dependencies keyboard;
    keyboard.database = database;
    keyboard.historyFillsRunning = &TarnwickApp::historyFillsRunningWhileIdle;
    keyboard.currentLayoutID = &currentLayoutID;
    keyboard.isISO = [] {
        const auto inputSources = InputSourceManager::shared();
        return inputSources && inputSources->isISO();
    };
    keyboard.keyLabel = [](std::uint16_t keycode, bool shifted) {
        const auto inputSources = InputSourceManager::shared();
        if (!inputSources || !inputSources->layoutData()) return std::string();
        return InputSourceManager::translateKeycode(inputSources->layoutData().get(), keycode,
                                                    shifted ? TranslationModifiers::shift : 0)
            .value_or(std::string());
    };
    keyboard.sleep = [sleep = dependencies.sleep](double seconds, std::stop_token stop, std::function<void()> done) {
        sleep(static_cast<std::uint64_t>(seconds * 1e9), std::move(stop), std::move(done));
    };
    // The per-key reasons: one diagnosis per input source, kept for the run
    // and in the database while nothing they are computed from changes.
    auto diagnosisCache = std::make_shared<KeyDiagnosisCache>(
        [database, appNames = dependencies.appNames](
            const std::string& layoutID) -> std::optional<KeyDiagnosisEngine::KeyReasons> {
            auto* db = database();
            if (!db) return KeyDiagnosisEngine::KeyReasons{};
            return keptOrDiagnosedKeyReasons(*db, layoutID, [&](const KeyDiagnosisEngine::ReadIntent& intent) {
                return diagnoseKeyReasons(*db, layoutID, appNames, intent);
            });
        });
    keyboard.diagnosisLoader = [diagnosisCache](DatabaseManager*, const std::string& layoutID) {
        return diagnosisCache->reasons(layoutID);
    };
    keyboard.refreshTurns = &RefreshTurns::shared();
    if (dependencies.recomputeMasteryIfDue) {
        keyboard.recomputeMasteryIfDue = [recompute = dependencies.recomputeMasteryIfDue](DatabaseManager*) {
            recompute();
        };
    }
    return KeyboardStore::create(std::move(keyboard));
}

std::shared_ptr<TrainingStore> TabStores::makeTraining(const DatabaseLookup& database,
                                                       const Dependencies& dependencies) {
    TrainingStore::Dependencies training;
    training.database = database;
    training.currentLayoutID = &currentLayoutID;
    training.currentStage = &trainingCurrentStage;
    // An entry that is broken, of another schema or layout, or too old is removed when read.
    training.readStartupCache = [](DatabaseManager* db, const std::string& layoutID) -> std::optional<TrainingSnapshot> {
        return db ? TrainingStartupCache::read(*db, layoutID, currentTimeMs()) : std::nullopt;
    };
    training.didApply = [database](const TrainingSnapshot& snapshot) { saveTrainingStartupCache(database(), snapshot); };
    training.lastDrillNudgeDate = [] { return Preferences::standard().string(kLastDrillNudgeDateKey); };
    training.setLastDrillNudgeDate = [](const std::string& day) {
        Preferences::standard().set(kLastDrillNudgeDateKey, day);
    };
    // Kept in the database while nothing it is computed from changes.
    training.snapshotLoader = [recompute = dependencies.recomputeMasteryIfDue](
                                  DatabaseManager* db, const TrainingStore::LoadContext& context, std::stop_token stop) {
        return keptOrLoadedTrainingSnapshot(db, context, std::move(stop), recompute);
    };
    training.loadMistypePairs = &loadTrainingMistypePairs;
    training.fastSnapshotLoader = &loadOpenSessionTrainingSnapshot;
    training.sleep = dependencies.sleep;
    training.refreshTurns = &RefreshTurns::shared();
    training.historyFillsRunning = &TarnwickApp::historyFillsRunningWhileIdle;
    return TrainingStore::create(std::move(training));
}

std::shared_ptr<InsightsStore> TabStores::makeInsights(Dependencies& dependencies) {
    InsightsStore::Dependencies insights;
    // A window without a configured database (view tests) shows no insights.
    auto* database = dependencies.database ? dependencies.database : DatabaseManager::sharedIfConfigured();
    if (database) insights.db = database->weak_from_this().lock();
    insights.currentLayoutID = &currentLayoutID;
    insights.delayTimer = std::move(dependencies.insightsDelayTimer);
    insights.refreshTurns = &RefreshTurns::shared();
    return InsightsStore::create(std::move(insights));
}

void TabStores::followLayoutAndMastery(Signal<>* masteryRecomputed) {
    if (masteryRecomputed) {
        masteryWatch_ = masteryRecomputed->connect(
            [keyboardStore = std::weak_ptr(keyboard_), trainingStore = std::weak_ptr(training_)] {
                if (const auto keyboard = keyboardStore.lock(); keyboard && keyboard->hasStarted())
                    keyboard->requestRefresh(KeyboardStore::RefreshReason::masteryRecompute);
                if (const auto training = trainingStore.lock(); training && training->hasStarted())
                    training->requestRefresh(TrainingStore::RefreshReasonKind::dbChange);
            });
    }
    if (const auto inputSources = InputSourceManager::shared()) {
        layoutWatch_ = inputSources->currentLayoutIDChanged.connect(
            [training = training_, insights = insights_, trends = trends_, words = problemWords_] {
                if (training->hasStarted()) training->requestRefresh(TrainingStore::RefreshReasonKind::manual);
                if (insights->hasStarted()) insights->requestRefresh(InsightsStore::RefreshReason::manual);
                if (trends->hasStarted()) trends->requestRefresh(TrendsStore::RefreshReason::manual);
                if (words->hasStarted()) words->requestRefresh(ProblemWordsStore::RefreshReason::manual);
            });
    }
}

void TabStores::addStartsAndStops(DashboardStores::Hooks& hooks) const {
    const auto startUnlessGiven = [&hooks](Startup store, std::function<void()> start) {
        if (!hooks.start[store]) hooks.start[store] = std::move(start);
    };
    startUnlessGiven(Startup::trends, [store = trends_] { store->start(); });
    hooks.stop.push_back([store = trends_] { store->stop(); });
    startUnlessGiven(Startup::problemWords, [store = problemWords_] { store->start(); });
    hooks.stop.push_back([store = problemWords_] { store->stop(); });
    startUnlessGiven(Startup::keyboard, [store = keyboard_] { store->start(); });
    hooks.stop.push_back([store = keyboard_] { store->stop(); });
    startUnlessGiven(Startup::training, [store = training_] { store->start(); });
    hooks.stop.push_back([store = training_] { store->stop(); });
    startUnlessGiven(Startup::insights, [store = insights_] { store->start(); });
    hooks.stop.push_back([store = insights_] { store->stop(); });
}

KeyDetailLoader::Dependencies TabStores::keyDetailReads() const {
    KeyDetailLoader::Dependencies detail;
    detail.loadHistory = [database = database_](const std::string& keyText, const std::string& layoutID) {
        auto* db = database();
        if (!db) return std::vector<LearningPoint>{};
        return db->scheduledRead(
            "key_detail.history",
            [&](Connection& reader) {
                return diagnosis_history_queries::fetchKeyDailyAccuracy(reader, keyText, layoutID,
                                                                        KeyDetailLoader::kHistoryDays);
            },
            DatabaseQueryIntent::background);
    };
    detail.loadMotorRoles = [database = database_](const std::string& character, const std::string& layoutID) {
        auto* db = database();
        if (!db) return std::vector<MotorRoleBigramRow>{};
        return db->scheduledRead(
            "key_detail.motor_roles",
            [&](Connection& reader) { return BottleneckEngine::motorRoleRows(reader, layoutID, character); },
            DatabaseQueryIntent::background);
    };
    return detail;
}

void TabStores::fetchPendingCelebrations(std::function<void(std::vector<DrillAttribution>)> done) const {
    auto* db = database();
    if (!db) return;
    TaskPool::shared().submit(TaskPriority::userInitiated, [db, done = std::move(done)]() mutable {
        std::vector<DrillAttribution> rows;
        try {
            rows = db->scheduledRead(
                "drills.pending_celebrations",
                [](Connection& reader) { return drill_celebration_queries::fetchPendingCelebrations(reader); },
                DatabaseQueryIntent::background);
        } catch (...) {
            logCaughtError("tab_stores.pending_celebrations");
            return;  // no graduation toast this time
        }
        MainThreadExecutor::current().post(
            [done = std::move(done), rows = std::move(rows)]() mutable { done(std::move(rows)); });
    });
}

void TabStores::markCelebrated(std::vector<std::int64_t> ids) const {
    auto* db = database();
    if (!db || ids.empty()) return;
    TaskPool::shared().submit(TaskPriority::utility, [db, ids = std::move(ids)] {
        try {
            drill_celebration_queries::markAttributionsCelebrated(*db, ids);
        } catch (...) {
            // Still uncelebrated: shown again once the quiet hour has passed.
            logCaughtError("tab_stores.mark_celebrated");
        }
    });
}

}  // namespace tarnwick
