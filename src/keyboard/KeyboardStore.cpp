#include "keyboard/KeyboardStore.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "diagnostics/TabRefreshLogName.hpp"
#include "models/DatabaseQueryIntent.hpp"
#include "models/queries/DiagnosisHistoryQueries.hpp"
#include "models/queries/KeyboardQueries.hpp"
#include "models/queries/SettingsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/CancellationError.hpp"
#include "shared/ExceptionText.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {
namespace {

using json = nlohmann::json;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
json encodeValue(const T& value) {
    if constexpr (IsOptional<T>::value) {
        return value ? encodeValue(*value) : json(nullptr);
    } else if constexpr (std::is_enum_v<T>) {
        return std::string(rawValueOf(value));
    } else {
        return value;
    }
}

// Throws on a wrong type or an unknown enum text.
template <typename T>
T decodeValue(const json& value) {
    if constexpr (IsOptional<T>::value) {
        if (value.is_null()) return std::nullopt;
        return decodeValue<typename T::value_type>(value);
    } else if constexpr (std::is_enum_v<T>) {
        const auto parsed = enumFromRawValue<T>(value.get<std::string>());
        if (!parsed) throw std::invalid_argument("unknown raw value");
        return *parsed;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) throw std::invalid_argument("not a string");
        return value.get<std::string>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!value.is_number_integer()) throw std::invalid_argument("not an integer");
        return value.get<T>();
    } else {
        if (!value.is_number()) throw std::invalid_argument("not a number");
        return value.get<T>();
    }
}

json encodeKeyStat(const KeyStat& stat) {
    json object = json::object();
    std::apply([&](const auto&... field) { ((object[std::string(field.name.view())] = encodeValue(stat.*field.member)), ...); },
               RecordTable<KeyStat>::fields);
    return object;
}

// Every column must be present; optional ones may be null.
KeyStat decodeKeyStat(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("not an object");
    KeyStat stat;
    std::apply(
        [&](const auto&... field) {
            ((stat.*field.member =
                  decodeValue<std::remove_cvref_t<decltype(stat.*field.member)>>(object.at(std::string(field.name.view())))),
             ...);
        },
        RecordTable<KeyStat>::fields);
    return stat;
}


std::string cacheKey(const std::string& layoutID) { return KeyboardStore::kStartupCacheKeyPrefix + layoutID; }

}  // namespace

std::shared_ptr<KeyboardStore> KeyboardStore::create(Dependencies dependencies) {
    return std::shared_ptr<KeyboardStore>(new KeyboardStore(std::move(dependencies)));
}

KeyboardStore::KeyboardStore(Dependencies dependencies)
    : dependencies_(std::move(dependencies)),
      mainThread_(dependencies_.mainThread ? *dependencies_.mainThread : MainThreadExecutor::current()) {
    if (!dependencies_.statsLoader) dependencies_.statsLoader = &KeyboardStore::loadStats;
    if (!dependencies_.currentLayoutID) dependencies_.currentLayoutID = [] { return std::string(); };
    if (!dependencies_.isISO) dependencies_.isISO = [] { return false; };
    if (!dependencies_.readCache) {
        dependencies_.readCache = [](DatabaseManager* db, const std::string& layoutID) -> std::optional<std::string> {
            if (!db) return std::nullopt;
            return db->scheduledRead(
                "keyboard_store.read_cache", [&](Connection& c) { return Setting::fetchValue(c, cacheKey(layoutID)); },
                DatabaseQueryIntent::foreground);
        };
    }
    if (!dependencies_.writeCache) {
        dependencies_.writeCache = [this](DatabaseManager* db, const std::string& layoutID, const std::string& text) {
            if (!db) return;
            dependencies_.runInBackground([db, key = cacheKey(layoutID), text] {
                try {
                    settings_queries::saveSetting(*db, key, text);
                } catch (...) {
                    // A cache that is not written only means the next start waits for its query.
                    logCaughtError("keyboard_store.write_cache");
                }
            });
        };
    }
    if (!dependencies_.diagnosisLoader) {
        dependencies_.diagnosisLoader = [](DatabaseManager*, const std::string&) {
            return KeyDiagnosisEngine::KeyReasons{};
        };
    }
    if (!dependencies_.hoverDiagnosisLoader) dependencies_.hoverDiagnosisLoader = dependencies_.diagnosisLoader;
    if (!dependencies_.runInBackground) {
        dependencies_.runInBackground = [](std::function<void()> job) {
            TaskPool::shared().submit(TaskPriority::userInitiated, std::move(job));
        };
    }
    if (!dependencies_.sleep) {
        dependencies_.sleep = [this](double seconds, std::stop_token stop, std::function<void()> done) {
            std::thread([seconds, stop = std::move(stop), done = std::move(done), &main = mainThread_]() mutable {
                std::mutex mutex;
                std::condition_variable_any wake;
                std::unique_lock lock(mutex);
                wake.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
                main.post(std::move(done));
            }).detach();
        };
    }
    if (!dependencies_.now) dependencies_.now = [] { return MonotonicClock::nowSeconds(); };
    if (!dependencies_.wallClockMs) {
        dependencies_.wallClockMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
    }
}

KeyboardStore::~KeyboardStore() {
    observationTask_.cancel();
    if (trailingDbRefresh_) trailingDbRefresh_->request_stop();
    if (refreshEngine_) refreshEngine_->stop();
}

std::vector<KeyStat> KeyboardStore::loadStats(DatabaseManager* db, const std::string& layoutID, RefreshReason reason,
                                              std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    if (!db) return {};
    const bool user = reason == RefreshReason::initial || reason == RefreshReason::foreground ||
                      reason == RefreshReason::manual;
    return db->scheduledRead(
        "keyboard_store.load_stats",
        [&](Connection& c) { return diagnosis_history_queries::fetchKeyStats(c, layoutID); },
        user ? DatabaseQueryIntent::foreground : DatabaseQueryIntent::background);
}

std::int64_t KeyboardStore::changeFingerprint(Connection& db) { return keyboard_queries::keyStatsChangeToken(db); }

KeyboardStore::WorkItem KeyboardStore::merge(const WorkItem& existing, const WorkItem& incoming) {
    return mergeRankedRefresh(existing, incoming, [](const RefreshRequest& r) { return r.reason; });
}

std::string KeyboardStore::encodeStartupCache(const std::vector<KeyStat>& stats, std::int64_t nowMs) {
    json rows = json::array();
    for (const auto& stat : stats) rows.push_back(encodeKeyStat(stat));
    return json{{"stats", std::move(rows)}, {"cachedAtMs", nowMs}, {"schemaVersion", 1}}.dump();
}

std::optional<std::vector<KeyStat>> KeyboardStore::decodeStartupCache(const std::string& text, std::int64_t nowMs) {
    try {
        const json record = json::parse(text);
        if (!record.is_object()) return std::nullopt;
        const auto version = decodeValue<std::int64_t>(record.at("schemaVersion"));
        const auto cachedAt = decodeValue<std::int64_t>(record.at("cachedAtMs"));
        const json& rows = record.at("stats");
        if (!rows.is_array() || version != 1) return std::nullopt;
        // An age beyond 64 bits (a corrupt stamp) counts as stale.
        std::int64_t age = 0;
        if (__builtin_sub_overflow(nowMs, cachedAt, &age) || age > kStartupCacheMaxAgeMs) return std::nullopt;
        std::vector<KeyStat> stats;
        stats.reserve(rows.size());
        for (const auto& row : rows) stats.push_back(decodeKeyStat(row));
        return stats;
    } catch (const std::exception& error) {
        logCaughtError("keyboard_store.decode_startup_cache", error);
        return std::nullopt;
    }
}

RefreshEngine<KeyboardStore::RefreshRequest>& KeyboardStore::engine() {
    if (!refreshEngine_) {
        const auto reasonOf = [](const RefreshRequest& r) { return r.reason; };
        refreshEngine_ = makeTabRefreshEngine(weak_from_this(), &KeyboardStore::merge, reasonOf,
                                              dependencies_.refreshTurns, &KeyboardStore::runRefresh, &mainThread_);
    }
    return *refreshEngine_;
}

DatabaseManager* KeyboardStore::database() {
    if (!db_ && dependencies_.database) db_ = dependencies_.database();
    return db_;
}

void KeyboardStore::start() {
    if (isStopped_) {
        isStopped_ = false;
        changed.emit();
    }
    if (hasStarted_) return;
    hasStarted_ = true;
    const std::string layoutID = dependencies_.currentLayoutID();
    if (cachedStats_.empty()) readStartupCache(layoutID);
    if (auto* db = database()) {
        auto spec = ObservationSpec<std::int64_t>::make(kObservationID, kObservationInterval,
                                                        &KeyboardStore::changeFingerprint);
        observationTask_ = db->startObservation<std::int64_t>(
            std::move(spec), [weak = weak_from_this(), &main = mainThread_](std::int64_t) {
                main.post([weak] {
                    if (auto store = weak.lock()) store->requestRefresh(RefreshReason::dbChange);
                });
            });
    }
    changed.emit();
    requestRefresh(RefreshReason::initial);
    if (dependencies_.recomputeMasteryIfDue) {
        dependencies_.runInBackground([weak = weak_from_this(), recompute = dependencies_.recomputeMasteryIfDue,
                                       db = database(), &main = mainThread_] {
            try {
                recompute(db);
            } catch (...) {
                // The learner model logs its own failures; the heat map refreshes either way.
                logCaughtError("keyboard_store.recompute_mastery");
            }
            main.post([weak] {
                if (auto store = weak.lock()) store->requestRefresh(RefreshReason::masteryRecompute);
            });
        });
    }
}

// The cache is read off the main thread and published when it arrives, unless
// a refresh published first or the layout changed meanwhile.
void KeyboardStore::readStartupCache(const std::string& layoutID) {
    const auto generation = ++cacheReadGeneration_;
    dependencies_.runInBackground([weak = weak_from_this(), reader = dependencies_.readCache, db = database(),
                                   layoutID, generation, &main = mainThread_] {
        std::optional<std::string> text;
        try {
            text = reader(db, layoutID);
        } catch (...) {
            logCaughtError("keyboard_store.read_startup_cache");
            return;  // a miss: the first refresh fills the map
        }
        if (!text) return;
        main.post([weak, text = std::move(*text), layoutID, generation] {
            auto store = weak.lock();
            if (!store || store->cacheReadGeneration_ != generation || store->isStopped_) return;
            if (!store->cachedStats_.empty() || store->lastRefreshAt_) return;
            if (store->dependencies_.currentLayoutID() != layoutID) return;
            auto rows = decodeStartupCache(text, store->dependencies_.wallClockMs());
            if (!rows) return;  // unusable or stale: the first refresh rewrites it
            store->publishStats(std::move(*rows), layoutID);
            PerformanceTelemetry::increment("keyboard_refresh.startup_cache_hit");
        });
    });
}

void KeyboardStore::stop() {
    if (isStopped_) return;
    isStopped_ = true;
    hasStarted_ = false;
    ++cacheReadGeneration_;
    observationTask_.cancel();
    observationTask_ = ObservationHandle();
    if (trailingDbRefresh_) {
        trailingDbRefresh_->request_stop();
        trailingDbRefresh_.reset();
    }
    if (refreshEngine_) refreshEngine_->stop();
    isRefreshing_ = false;
    changed.emit();
}

void KeyboardStore::followLayout() {
    const std::string layout = dependencies_.currentLayoutID();
    if (activeLayoutID_ == layout) return;
    activeLayoutID_ = layout;
    baseKeyData_.clear();
    shiftKeyData_.clear();
    cachedStats_.clear();
    diagnosisResults_.clear();
    changed.emit();
}

void KeyboardStore::requestRefresh(RefreshReason reason) {
    if (isStopped_) return;
    followLayout();
    const double now = dependencies_.now();
    // Never refreshed: as long ago as can be.
    const double since = lastRefreshAt_ ? now - *lastRefreshAt_ : std::numeric_limits<double>::infinity();
    if (reason == RefreshReason::dbChange) {
        if (!hasLoadedSnapshot_) return;
        const auto& filling = dependencies_.historyFillsRunning;
        const double interval = filling && filling() ? minDbRefreshIntervalDuringFills : minDbRefreshInterval;
        if (since < interval) {
            // A change inside the window is not lost: one refresh follows at its end.
            scheduleTrailingDbRefresh(interval - since);
            return;
        }
    }
    if (reason == RefreshReason::foreground && !cachedStats_.empty() && since < minForegroundRefreshInterval) {
        return;
    }
    enqueue(reason);
}

void KeyboardStore::enqueue(RefreshReason reason) {
    auto& queue = engine();
    queue.enqueue(queue.makeWorkItem(RefreshRequest{reason}, dependencies_.now()));
}

void KeyboardStore::historyFillsEnded() {
    if (!trailingDbRefresh_) return;
    std::exchange(trailingDbRefresh_, nullptr)->request_stop();
    requestRefresh(RefreshReason::dbChange);
}

void KeyboardStore::scheduleTrailingDbRefresh(double delaySeconds) {
    if (trailingDbRefresh_) return;
    auto stop = std::make_shared<std::stop_source>();
    trailingDbRefresh_ = stop;
    dependencies_.sleep(std::max(delaySeconds, 0.0), stop->get_token(), [weak = weak_from_this(), stop] {
        auto store = weak.lock();
        if (!store || stop->stop_requested() || store->trailingDbRefresh_ != stop) return;
        store->trailingDbRefresh_.reset();
        store->requestRefresh(RefreshReason::dbChange);
    });
}

void KeyboardStore::relabelForCurrentLayout() {
    const std::string layout = dependencies_.currentLayoutID();
    if (activeLayoutID_ != layout) {
        activeLayoutID_ = layout;
        diagnosisResults_.clear();
    }
    // Rows of another input source contribute nothing: the maps stay empty until its refresh.
    auto data = rebuildKeyData(cachedStats_, dependencies_.isISO(), layout, dependencies_.keyLabel);
    baseKeyData_ = std::move(data.base);
    shiftKeyData_ = std::move(data.shift);
    changed.emit();
}

std::vector<KeyDiagnosisEngine::KeyReason> KeyboardStore::reasonsFor(const std::string& character) const {
    const auto it = diagnosisResults_.find(character);
    return it == diagnosisResults_.end() ? std::vector<KeyDiagnosisEngine::KeyReason>{} : it->second;
}

void KeyboardStore::loadHoverDiagnosis(std::function<void()> done) {
    const std::string layoutID = dependencies_.currentLayoutID();
    dependencies_.runInBackground([weak = weak_from_this(), loader = dependencies_.hoverDiagnosisLoader,
                                   db = database(), layoutID, done = std::move(done), &main = mainThread_]() mutable {
        auto reasons = std::make_shared<KeyDiagnosisEngine::KeyReasons>();
        try {
            ScopedDatabaseQueryIntent intent(DatabaseQueryIntent::foreground);
            *reasons = loader(db, layoutID);
        } catch (...) {
            // Diagnoses do not fail: no reasons.
            logCaughtError("keyboard_store.hover_diagnosis");
        }
        main.post([weak, reasons, layoutID, done = std::move(done)] {
            auto store = weak.lock();
            if (!store) return;
            // Reasons of a layout no longer in use are not shown beside its numbers.
            if (store->dependencies_.currentLayoutID() == layoutID) {
                store->diagnosisResults_ = std::move(*reasons);
                store->changed.emit();
            }
            if (done) done();
        });
    });
}

void KeyboardStore::setRefreshing(bool refreshing) {
    if (isRefreshing_ == refreshing) return;
    isRefreshing_ = refreshing;
    changed.emit();
}

void KeyboardStore::publishStats(std::vector<KeyStat> rows, const std::string& layoutID) {
    cachedStats_ = std::move(rows);
    // Labels and rows are filtered by the layout in use now: a layout change
    // during the load leaves both maps empty until its own refresh.
    auto data = rebuildKeyData(cachedStats_, dependencies_.isISO(), dependencies_.currentLayoutID(),
                               dependencies_.keyLabel);
    baseKeyData_ = std::move(data.base);
    shiftKeyData_ = std::move(data.shift);
    activeLayoutID_ = layoutID;
    hasLoadedSnapshot_ = true;
    changed.emit();
}

void KeyboardStore::runRefresh(const WorkItem& item, std::stop_token stop, std::function<void()> done) {
    if (isStopped_) {
        done();
        return;
    }
    const RefreshReason reason = item.request.reason;
    setRefreshing(true);
    if (lastErrorMessage_) {
        lastErrorMessage_.reset();
        changed.emit();
    }
    const std::string layoutID = dependencies_.currentLayoutID();
    const double startedAt = dependencies_.now();
    struct Outcome {
        std::vector<KeyStat> rows;
        std::string cache;  // the rows as the startup cache keeps them
        std::exception_ptr error;
    };
    dependencies_.runInBackground([weak = weak_from_this(), loader = dependencies_.statsLoader, db = database(),
                                   wallClockMs = dependencies_.wallClockMs, layoutID, reason, stop, startedAt,
                                   done = std::move(done), &main = mainThread_]() mutable {
        auto outcome = std::make_shared<Outcome>();
        try {
            outcome->rows = loader(db, layoutID, reason, stop);
            // Encoded here: a whole layout's rows took the main thread over a frame's time.
            outcome->cache = encodeStartupCache(outcome->rows, wallClockMs());
        } catch (...) {
            outcome->error = std::current_exception();
        }
        main.post([weak, outcome, layoutID, reason, stop, startedAt, done = std::move(done)] {
            auto store = weak.lock();
            // A stopped queue's refresh touches nothing: a later start may be running by now.
            if (!store || stop.stop_requested()) {
                done();
                return;
            }
            const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(reason)}};
            if (outcome->error) {
                if (!isCancellation(outcome->error) && !store->isStopped_) {
                    store->lastErrorMessage_ = exceptionText(outcome->error);
                    PerformanceTelemetry::increment("keyboard_refresh.failed", 1, tags);
                    AppLog::error(AppLog::EventID::keyboardTabKeyboardRefreshFailedReason,
                                  {AppLog::Field::name(AppLog::FieldKey::reason, appLogName(reason))}, outcome->error);
                }
                store->isRefreshing_ = false;
                store->changed.emit();
                done();
                return;
            }
            if (store->isStopped_) {
                store->setRefreshing(false);
                done();
                return;
            }
            auto& deps = store->dependencies_;
            const double queryMs = (deps.now() - startedAt) * 1000;
            PerformanceTelemetry::recordSample("keyboard_refresh.query_ms", queryMs, tags);
            const double t1 = deps.now();
            ++store->cacheReadGeneration_;  // a cache read still on its way is older than these rows
            store->lastRefreshAt_ = deps.now();
            store->publishStats(outcome->rows, layoutID);
            deps.writeCache(store->database(), layoutID, std::move(outcome->cache));
            const double end = deps.now();
            std::vector<PerformanceTelemetry::Tag> phaseTags = tags;
            phaseTags.push_back({"stage", "phase_a"});
            PerformanceTelemetry::recordSample("keyboard_refresh.publish_ms", (end - t1) * 1000, phaseTags);
            store->runDiagnosisPhase(reason, layoutID, stop, startedAt, queryMs, std::move(done));
        });
    });
}

// Phase B: the per-key reasons, after the heat map has its numbers.
void KeyboardStore::runDiagnosisPhase(RefreshReason reason, const std::string& layoutID, std::stop_token stop,
                                      double startedAt, double queryMs, std::function<void()> done) {
    const double t2 = dependencies_.now();
    dependencies_.runInBackground([weak = weak_from_this(), loader = dependencies_.diagnosisLoader, db = database(),
                                   layoutID, reason, stop, startedAt, queryMs, t2, done = std::move(done),
                                   &main = mainThread_]() mutable {
        auto reasons = std::make_shared<KeyDiagnosisEngine::KeyReasons>();
        if (!stop.stop_requested()) {
            try {
                // The first paint's reasons (a launch whose kept ones no longer
                // hold) are a few short reads: on the foreground lane, not
                // behind the utility lane's history reads; later ones as a batch.
                ScopedDatabaseQueryIntent intent(reason == RefreshReason::initial ? DatabaseQueryIntent::foreground
                                                                                  : DatabaseQueryIntent::batch);
                *reasons = loader(db, layoutID);
            } catch (...) {
                // Diagnoses do not fail: no reasons.
                logCaughtError("keyboard_store.key_diagnosis");
            }
        }
        main.post([weak, reasons, layoutID, reason, stop, startedAt, queryMs, t2, done = std::move(done)] {
            auto store = weak.lock();
            if (!store || stop.stop_requested()) {
                done();
                return;
            }
            if (store->isStopped_) {
                store->setRefreshing(false);
                done();
                return;
            }
            auto& deps = store->dependencies_;
            const std::vector<PerformanceTelemetry::Tag> tags{{"reason", rawValue(reason)}};
            const double enrichMs = (deps.now() - t2) * 1000;
            PerformanceTelemetry::recordSample("keyboard_refresh.enrich_ms", enrichMs, tags);
            const double t3 = deps.now();
            // After a layout change these reasons belong to keys no longer drawn.
            if (deps.currentLayoutID() == layoutID) store->diagnosisResults_ = std::move(*reasons);
            store->lastRefreshAt_ = deps.now();
            store->changed.emit();
            const double end = deps.now();
            std::vector<PerformanceTelemetry::Tag> phaseTags = tags;
            phaseTags.push_back({"stage", "phase_b"});
            PerformanceTelemetry::recordSample("keyboard_refresh.publish_ms", (end - t3) * 1000, phaseTags);
            const double totalMs = (end - startedAt) * 1000;
            PerformanceTelemetry::recordSample("keyboard_refresh.total_ms", totalMs, tags);
            using Key = AppLog::FieldKey;
            AppLog::info(AppLog::EventID::keyboardTabKeyboardRefreshReasonQueryMsEnrichMsTotalMsKeys,
                         {AppLog::Field::name(Key::reason, appLogName(reason)),
                          AppLog::Field::integer(Key::queryMilliseconds, std::int64_t(queryMs)),
                          AppLog::Field::integer(Key::enrichMilliseconds, std::int64_t(enrichMs)),
                          AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)),
                          AppLog::Field::integer(Key::keys, std::int64_t(store->cachedStats_.size()))});
            if (totalMs >= slowRefreshThresholdMs) {
                AppLog::error(AppLog::EventID::keyboardTabKeyboardRefreshSlowTotalMsReason,
                              {AppLog::Field::integer(Key::totalMilliseconds, std::int64_t(totalMs)),
                               AppLog::Field::name(Key::reason, appLogName(reason))});
                PerformanceTelemetry::increment("keyboard_refresh.slow", 1, tags);
            }
            store->setRefreshing(false);
            done();
        });
    });
}

}  // namespace tarnwick
