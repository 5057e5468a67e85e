#include "drills/DrillTextStore.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/PerformanceTelemetry.hpp"
#include "drills/DrillLogNames.hpp"
#include "language/WordList.hpp"
#include "models/DatabaseManager.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"

namespace tarnwick {

namespace {

double elapsedMs(double startedAt) { return (MonotonicClock::nowSeconds() - startedAt) * 1000.0; }

std::string sourceName(DrillTextStore::Source source) {
    return source == DrillTextStore::Source::generated ? "generated" : "launch_fallback";
}

AppLogName sourceLogName(DrillTextStore::Source source) {
    if (source == DrillTextStore::Source::generated) return "generated";
    return "launch_fallback";
}

using Key = AppLogFieldKey;

bool interruptibleSleep(std::uint64_t ns, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, std::chrono::nanoseconds(ns), [] { return false; }) && !stop.stop_requested();
}

}  // namespace

struct DrillTextStore::PrewarmCounts {
    std::int64_t seeded = 0;
    std::int64_t candidates = 0;
    std::int64_t hits = 0;
    std::int64_t generated = 0;
    std::int64_t inFlight = 0;
    double startedAt = 0;
};

std::string DrillTextStore::CacheKey::signature() const {
    return inputSourceId + "|" + std::string(rawValueOf(drillType)) + "|" + std::string(rawValueOf(exerciseFormat)) +
           "|" + target + "|" + targetsSignature + "|" +
           (plannedStepId ? std::to_string(*plannedStepId) : std::string("none")) + "|" + language + "|" +
           codeLanguage;
}

DrillTextStore::DrillTextStore(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      wordList_(deps_.wordList ? *deps_.wordList : WordList::shared()),
      pool_(deps_.pool ? *deps_.pool : TaskPool::shared()),
      mainThread_(deps_.mainThread ? *deps_.mainThread : MainThreadExecutor::current()),
      alive_(std::make_shared<bool>(true)) {
    if (!deps_.sleep) deps_.sleep = interruptibleSleep;
    auto generation = std::make_shared<Generation>();
    generation->wordList = &wordList_;
    generation->database = deps_.database;
    generation->generate = deps_.generate;
    if (!generation->generate) {
        generation->generate = [list = &wordList_](const DrillDiagnosis& diagnosis, const std::string& inputSourceId,
                                                   const DrillTextReadContext& reads) {
            DrillTextGenerator generator(*list, reads);
            return generator.generateDrillText(diagnosis, inputSourceId);
        };
    }
    generation_ = std::move(generation);
}

DrillTextStore::~DrillTextStore() { cancelPrewarm(); }

DrillTextStore::CacheKey DrillTextStore::cacheKey(const DrillDiagnosis& diagnosis,
                                                  const std::string& inputSourceId) const {
    CacheKey key;
    key.inputSourceId = inputSourceId;
    key.drillType = diagnosis.drillType;
    key.exerciseFormat = diagnosis.exerciseFormat;
    key.target = diagnosis.target;
    const auto items = diagnosis.targets();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) key.targetsSignature += '\x1f';
        key.targetsSignature += items[i];
    }
    key.plannedStepId = diagnosis.plannedStepId;
    key.language = wordList_.drillLanguage();
    key.codeLanguage = wordList_.codeLanguageSetting();
    return key;
}

void DrillTextStore::insertText(std::string text, const CacheKey& key, Source source) {
    cachedTextByKey_[key] = Entry{std::move(text), source};
    std::erase(cacheOrder_, key);
    cacheOrder_.push_back(key);
    while (cacheOrder_.size() > kMaxCacheCount) {
        cachedTextByKey_.erase(cacheOrder_.front());
        cacheOrder_.erase(cacheOrder_.begin());
    }
}

std::optional<DrillTextStore::Source> DrillTextStore::cachedSource(const CacheKey& key) const {
    const auto found = cachedTextByKey_.find(key);
    if (found == cachedTextByKey_.end()) return std::nullopt;
    return found->second.source;
}

std::optional<std::string> DrillTextStore::cachedText(const DrillDiagnosis& diagnosis,
                                                      const std::string& inputSourceId) {
    const auto found = cachedTextByKey_.find(cacheKey(diagnosis, inputSourceId));
    if (found == cachedTextByKey_.end()) return std::nullopt;
    return found->second.text;
}

std::string DrillTextStore::launchText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    const double startedAt = MonotonicClock::nowSeconds();
    const std::string type(rawValueOf(diagnosis.drillType));
    const auto key = cacheKey(diagnosis, inputSourceId);
    const AppLogName typeName = appLogName(diagnosis.drillType);
    std::string source;
    AppLogName sourceLog = "instant_fallback";
    std::string text;
    if (const auto found = cachedTextByKey_.find(key); found != cachedTextByKey_.end()) {
        PerformanceTelemetry::increment("drill_text.launch_cache_hit", 1, {{"drill_type", type}});
        AppLog::info(AppLogEventID::drillTextStoreDrillTextCacheHitDrillTypeSourceTarget,
                     {AppLogField::name(Key::drillType, typeName),
                      AppLogField::name(Key::source, sourceLogName(found->second.source)),
                      AppLogField::name(Key::target, targetKindName(diagnosis))});
        source = "cache_" + sourceName(found->second.source);
        sourceLog = AppLogName("cache").then(sourceLogName(found->second.source));
        text = found->second.text;
    } else {
        PerformanceTelemetry::increment("drill_text.launch_fallback", 1, {{"drill_type", type}});
        AppLog::info(
            AppLogEventID::drillTextStoreDrillTextLaunchFallbackDrillTypeTarget,
            {AppLogField::name(Key::drillType, typeName), AppLogField::name(Key::target, targetKindName(diagnosis))});
        text = makeFallbackDrillText(diagnosis, wordList_);
        source = "instant_fallback";
    }
    const double ms = elapsedMs(startedAt);
    PerformanceTelemetry::recordSample("drill_text.launch.total_ms", ms, {{"drill_type", type}, {"source", source}});
    if (ms > 16) {
        AppLog::error(AppLogEventID::drillTextStoreDrillTextLaunchSlowSourceTotalMsDrillType,
                      {AppLogField::name(Key::source, sourceLog),
                       AppLogField::integer(Key::totalMilliseconds, static_cast<std::int64_t>(ms)),
                       AppLogField::name(Key::drillType, typeName)});
    }
    return text;
}

void DrillTextStore::invalidateText(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    const auto key = cacheKey(diagnosis, inputSourceId);
    cachedTextByKey_.erase(key);
    std::erase(cacheOrder_, key);
}

std::string DrillTextStore::prepareFallback(const DrillDiagnosis& diagnosis, const CacheKey& key,
                                            const std::string& reason) {
    if (const auto found = cachedTextByKey_.find(key); found != cachedTextByKey_.end()) return found->second.text;
    const double startedAt = MonotonicClock::nowSeconds();
    auto text = makeFallbackDrillText(diagnosis, wordList_);
    insertText(text, key, Source::launchFallback);
    const double ms = elapsedMs(startedAt);
    PerformanceTelemetry::recordSample("drill_text.prepare_fallback.total_ms", ms,
                                       {{"drill_type", rawValueOf(diagnosis.drillType)}, {"reason", reason}});
    if (ms > 16) {
        AppLog::error(AppLogEventID::drillTextStoreDrillTextPrepareFallbackSlowReasonTotalMsDrillType,
                      {AppLogField::name(Key::reason, "click"),
                       AppLogField::integer(Key::totalMilliseconds, static_cast<std::int64_t>(ms)),
                       AppLogField::name(Key::drillType, appLogName(diagnosis.drillType))});
    }
    return text;
}

std::string DrillTextStore::prepareLaunch(const DrillDiagnosis& diagnosis, const std::string& inputSourceId) {
    const auto key = cacheKey(diagnosis, inputSourceId);
    const std::string type(rawValueOf(diagnosis.drillType));
    if (const auto found = cachedTextByKey_.find(key); found != cachedTextByKey_.end()) {
        PerformanceTelemetry::increment("drill_text.prepared_launch", 1,
                                        {{"drill_type", type}, {"source", sourceName(found->second.source)}});
        return found->second.text;
    }
    auto text = prepareFallback(diagnosis, key, "click");
    PerformanceTelemetry::increment("drill_text.prepared_launch", 1,
                                    {{"drill_type", type}, {"source", "seeded_on_click"}});
    prewarm({diagnosis}, inputSourceId);
    return text;
}

void DrillTextStore::cancelPrewarm() {
    if (prewarmStop_) prewarmStop_->request_stop();
    prewarmStop_.reset();
    prewarmRunning_ = false;
}

void DrillTextStore::prewarm(const std::vector<DrillDiagnosis>& diagnoses, const std::string& inputSourceId) {
    const std::size_t count = std::min(diagnoses.size(), kMaxPrewarmCount);
    if (count == 0) return;
    std::vector<Item> items;
    std::string signature;
    for (std::size_t i = 0; i < count; ++i) {
        items.push_back({diagnoses[i], cacheKey(diagnoses[i], inputSourceId)});
        if (i > 0) signature += "||";
        signature += items.back().key.signature();
    }
    auto counts = std::make_shared<PrewarmCounts>();
    for (const auto& item : items) {
        if (cachedTextByKey_.contains(item.key)) continue;
        insertText(makeFallbackDrillText(item.diagnosis, wordList_), item.key, Source::launchFallback);
        ++counts->seeded;
    }
    if (lastPrewarmSignature_ == signature) return;
    lastPrewarmSignature_ = signature;
    cancelPrewarm();

    auto stop = std::make_shared<std::stop_source>();
    prewarmStop_ = stop;
    prewarmRunning_ = true;
    ++prewarmTaskCount_;
    std::weak_ptr<bool> alive = alive_;
    Item first = items.front();
    pool_.submit(TaskPriority::utility, [this, main = &mainThread_, alive, stop, counts, first, inputSourceId,
                                         sleep = deps_.sleep]() {
        if (!sleep(kRichPrewarmDelayNanoseconds, stop->get_token()) || stop->stop_requested()) return;
        main->post([this, alive, stop, counts, first, inputSourceId] {
            if (alive.expired() || stop->stop_requested()) return;
            counts->startedAt = MonotonicClock::nowSeconds();
            counts->candidates = static_cast<std::int64_t>(kMaxRichPrewarmCount);
            runRichItem(counts, first, inputSourceId, stop);
        });
    });
}

void DrillTextStore::runRichItem(std::shared_ptr<PrewarmCounts> counts, Item item, std::string inputSourceId,
                                 std::shared_ptr<std::stop_source> stop) {
    if (const auto found = cachedTextByKey_.find(item.key);
        found != cachedTextByKey_.end() && found->second.source == Source::generated) {
        ++counts->hits;
        finishPrewarm(*counts, stop);
        return;
    }
    if (inFlightKeys_.contains(item.key)) {
        ++counts->inFlight;
        finishPrewarm(*counts, stop);
        return;
    }
    inFlightKeys_.insert(item.key);
    std::weak_ptr<bool> alive = alive_;
    pool_.submit(TaskPriority::utility, [this, main = &mainThread_, generation = generation_, alive, stop, counts,
                                         item, inputSourceId] {
        auto result = generateOffMain(*generation, item, inputSourceId);
        main->post([this, alive, stop, counts, item, result = std::move(result)]() mutable {
            if (alive.expired()) return;
            inFlightKeys_.erase(item.key);
            if (stop->stop_requested()) return;  // cancelled: the text is dropped
            insertText(std::move(result.text), item.key, result.source);
            ++counts->generated;
            finishPrewarm(*counts, stop);
        });
    });
}

void DrillTextStore::finishPrewarm(const PrewarmCounts& counts, const std::shared_ptr<std::stop_source>& stop) {
    const double ms = elapsedMs(counts.startedAt);
    PerformanceTelemetry::recordSample("drill_text.prewarm.total_ms", ms);
    AppLog::info(AppLogEventID::drillTextStoreDrillTextPrewarmTotalMsCountSeededRichCountRich,
                 {AppLogField::integer(AppLogFieldKey::seededCount, counts.seeded),
                  AppLogField::integer(AppLogFieldKey::candidateCount, counts.candidates),
                  AppLogField::integer(AppLogFieldKey::hitCount, counts.hits),
                  AppLogField::integer(AppLogFieldKey::generatedCount, counts.generated),
                  AppLogField::integer(AppLogFieldKey::inFlightCount, counts.inFlight),
                  AppLogField::integer(AppLogFieldKey::totalMilliseconds, static_cast<std::int64_t>(ms))});
    if (prewarmStop_ == stop) prewarmRunning_ = false;
}

DrillTextStore::Generated DrillTextStore::generateOffMain(const Generation& generation, const Item& item,
                                                          const std::string& inputSourceId) {
    const double startedAt = MonotonicClock::nowSeconds();
    const std::string type(rawValueOf(item.diagnosis.drillType));
    std::string text;
    std::string source = "fallback";
    bool databaseRefused = false;
    DrillTextReadContext reads;
    reads.intent = DatabaseQueryIntent::background;
    reads.label = AppLogName("drill_text").then(appLogName(item.diagnosis.drillType));
    try {
        if (!generation.database) throw std::runtime_error("no database");
        auto counted = generation.database->beginAsyncOperation();
        reads.pool = &counted.pool();
        reads.manager = generation.database;
        text = generation.generate(item.diagnosis, inputSourceId, reads);
        if (!text.empty()) source = "generated";
    } catch (const std::exception&) {
        // The database is not running: the corpus text stands in until a later prewarm.
        databaseRefused = true;
        AppLog::error(
            AppLogEventID::drillTextStoreDrillTextGenerateFailedDrillTypeTargetReason,
            {AppLogField::name(Key::drillType, appLogName(item.diagnosis.drillType)),
             AppLogField::name(Key::target, targetKindName(item.diagnosis)), AppLogField::name(Key::reason, "prewarm")},
            std::current_exception());
    }
    // An empty text counts as none: the corpus text takes its place.
    if (text.empty()) text = makeInstantDrillText(item.diagnosis, *generation.wordList);
    const double ms = elapsedMs(startedAt);
    PerformanceTelemetry::recordSample("drill_text.generate.total_ms", ms,
                                       {{"drill_type", type}, {"reason", "prewarm"}, {"source", source}});
    const AppLogName typeName = appLogName(item.diagnosis.drillType);
    const AppLogName target = targetKindName(item.diagnosis);
    AppLog::info(
        AppLogEventID::drillTextStoreDrillTextGenerateReasonSourceTotalMsDrillTypeTarget,
        {AppLogField::name(Key::reason, "prewarm"),
         AppLogField::name(Key::source, source == "generated" ? AppLogName("generated") : AppLogName("fallback")),
         AppLogField::integer(Key::totalMilliseconds, static_cast<std::int64_t>(ms)),
         AppLogField::name(Key::drillType, typeName), AppLogField::name(Key::target, target)});
    if (ms > kSlowGenerationThresholdMs) {
        AppLog::info(AppLogEventID::drillTextStoreDrillTextGenerateSlowReasonTotalMsDrillTypeTarget,
                     {AppLogField::name(Key::reason, "prewarm"),
                      AppLogField::integer(Key::totalMilliseconds, static_cast<std::int64_t>(ms)),
                      AppLogField::name(Key::drillType, typeName), AppLogField::name(Key::target, target)});
    }
    return {std::move(text), databaseRefused ? Source::launchFallback : Source::generated};
}

}  // namespace tarnwick
