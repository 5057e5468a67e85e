// The engine object, the language re-score with its queue of one request, the
// start-up resume and the backfill of days without an average speed.
#include <algorithm>
#include <condition_variable>

#include <nlohmann/json.hpp>

#include "capture/PreferencesTypingLanguages.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/ReScoreLanguageQueries.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/Preferences.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

ReScoreEngine* sharedEngine = nullptr;

nlohmann::json languageList(const std::vector<LanguageCode>& languages) {
    nlohmann::json codes = nlohmann::json::array();
    for (const auto& code : languages) codes.push_back(code.rawValue());
    return codes;
}

struct Cancelled {};

}  // namespace

ReScoreEngine::ReScoreEngine(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (deps_.currentTypingLanguages) latestLanguages_ = normalizedTypingLanguages(deps_.currentTypingLanguages());
}

ReScoreEngine::~ReScoreEngine() {
    if (sharedEngine == this) sharedEngine = nullptr;
    closing_ = true;
    {
        std::lock_guard lock(mutex_);
        if (completionTimer_.joinable()) completionTimer_.request_stop();
    }
    queue_.sync([] {});
    if (completionTimer_.joinable()) completionTimer_.join();
    awaitDetachedWork();
    alive_->store(false);
}

ReScoreEngine* ReScoreEngine::shared() { return sharedEngine; }
void ReScoreEngine::installShared(ReScoreEngine* engine) { sharedEngine = engine; }

bool ReScoreEngine::isStop(std::exception_ptr error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const Stopped&) {
        return true;
    } catch (...) {  // any type may be held: the rest are the database's stops or none
        return DatabaseManager::isQuitStop(std::current_exception());
    }
}

std::int64_t ReScoreEngine::now() const { return deps_.nowMs ? deps_.nowMs() : currentTimeMs(); }

Preferences& ReScoreEngine::preferences() const {
    return deps_.preferences ? *deps_.preferences : Preferences::standard();
}

std::stop_token ReScoreEngine::quitToken() const { return deps_.database->backgroundStopToken(); }

// --- published state

bool ReScoreEngine::isRunning() const { return published_.isRunning; }
double ReScoreEngine::progress() const { return published_.progress; }
bool ReScoreEngine::didJustComplete() const { return published_.didJustComplete; }
std::optional<ReScoreEngine::PendingReScoreRequest> ReScoreEngine::pendingReScoreRequest() const {
    return published_.pending;
}

void ReScoreEngine::publish() {
    State snapshot;
    {
        std::lock_guard lock(mutex_);
        snapshot = state_;
    }
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    MainThreadExecutor::current().post([this, alive, snapshot] {
        const auto engine = alive.lock();
        if (!engine || !*engine) return;
        // The queued request notifies on every assignment, the rest on a new value.
        const bool differs = !(published_ == snapshot) || snapshot.pending.has_value();
        published_ = snapshot;
        if (differs) changed.emit();
    });
}

// --- language re-score

TaskHandle<void> ReScoreEngine::reScore(std::vector<LanguageCode> languages, std::int64_t version) {
    auto done = std::make_shared<std::promise<void>>();
    std::shared_future<void> finished = done->get_future().share();
    std::stop_source cancel;
    PendingReScoreRequest request{normalizedTypingLanguages(std::move(languages)), version};
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        // The newest language set the program knows of: a running job stops
        // at its next batch once it differs from the job's own.
        if (version >= latestVersion_) {
            latestVersion_ = version;
            latestLanguages_ = request.languages;
        } else {
            request = {latestLanguages_, latestVersion_};
        }
        if (state_.isRunning) {
            queued = true;
        } else {
            state_.isRunning = true;
            state_.progress = 0;
            state_.didJustComplete = false;
        }
    }
    if (queued) {
        enqueuePendingRequest(request.languages, request.version);
        done->set_value();
        return TaskHandle<void>(finished, cancel);
    }
    publish();
    startRun(std::move(request), done, cancel.get_token());
    return TaskHandle<void>(finished, cancel);
}

void ReScoreEngine::startRun(PendingReScoreRequest request, std::shared_ptr<std::promise<void>> done,
                             std::stop_token cancel) {
    if (closing_) {
        if (done) done->set_value();
        return;
    }
    queue_.async([this, request = std::move(request), done, cancel] {
        runReScore(request, cancel);
        if (done) done->set_value();
    });
}

void ReScoreEngine::checkVersion(std::int64_t version) const {
    std::lock_guard lock(mutex_);
    if (latestVersion_ != version) throw ReScoreAbort{};
}

std::optional<ReScoreEngine::WordUpdate> ReScoreEngine::decide(const WordRow& row,
                                                               const std::vector<LanguageCode>& languages) const {
    const std::string& word = row.finalWord;
    if (text::characterCount(word) < 3) return std::nullopt;
    if (SpellCheckEngine::looksLikeIdentifier(word)) return std::nullopt;
    if (const auto language = deps_.firstAcceptingLanguage(word, languages)) {
        return WordUpdate{row.id, false, 1, language->rawValue()};
    }
    if (deps_.isKnownWord && deps_.isKnownWord(text::lowercased(word))) {
        std::optional<std::string> matched = row.matchedLanguage;
        if (!matched && !languages.empty()) matched = languages.front().rawValue();
        return WordUpdate{row.id, false, 1, matched};
    }
    // A name or a word of another language is no misspelling: capture asks the same.
    if (deps_.hasCloseGuess && !deps_.hasCloseGuess(word)) return WordUpdate{row.id, false, 0, std::nullopt};
    return WordUpdate{row.id, true, 0, std::nullopt};
}

void ReScoreEngine::runReScore(const PendingReScoreRequest& request, std::stop_token cancel) {
    const std::int64_t version = request.version;
    const std::stop_token quit = quitToken();
    Preferences& prefs = preferences();
    try {
        if (!deps_.firstAcceptingLanguage || (deps_.spellingAvailable && !deps_.spellingAvailable())) throw std::runtime_error("No spell checker is available.");
        prefs.set(kInProgressKey, true);
        prefs.set(kVersionKey, version);
        prefs.set(kLanguagesKey, languageList(request.languages));
        const std::int64_t nowMs = now();
        const std::int64_t windowStart = nowMs - kReScoreWindowMs;
        std::int64_t start = windowStart;
        if (const auto stored = prefs.object(kLastTimestampKey); stored && stored->is_number()) {
            start = std::max(windowStart, stored->get<std::int64_t>());
        }
        const auto rows = deps_.database->scheduledRead(
            "re_score_language.run_re_score",
            [&](Connection& db) { return re_score_language_queries::passiveWordsBetween(db, start, nowMs); },
            DatabaseQueryIntent::batch);
        if (rows.empty()) {
            finishReScore(true, version);
            return;
        }
        const std::size_t total = rows.size();
        for (std::size_t begin = 0; begin < total; begin += kWordBatchSize) {
            checkVersion(version);
            if (quit.stop_requested()) throw Stopped{};
            const std::size_t end = std::min(total, begin + static_cast<std::size_t>(kWordBatchSize));
            std::vector<WordUpdate> updates;
            for (std::size_t i = begin; i < end; ++i) {
                if (auto update = decide(rows[i], request.languages)) updates.push_back(std::move(*update));
            }
            if (!updates.empty()) {
                deps_.database->withCountedPool([&](DatabasePool& pool) {
                    pool.write([&](Connection& db) {
                        for (const auto& update : updates) re_score_language_queries::updateWordScoring(db, update);
                    });
                });
            }
            prefs.set(kLastTimestampKey, rows[end - 1].timestamp);
            {
                std::lock_guard lock(mutex_);
                state_.progress = std::min(static_cast<double>(end) / static_cast<double>(total) * 0.85, 0.85);
            }
            publish();
            if (cancel.stop_requested()) throw Cancelled{};
        }
        rebuildAggregates(windowStart, version, cancel);
        finishReScore(true, version);
    } catch (const ReScoreAbort&) {
        std::vector<LanguageCode> languages;
        std::int64_t latest = 0;
        {
            std::lock_guard lock(mutex_);
            languages = latestLanguages_;
            latest = latestVersion_;
        }
        enqueuePendingRequest(languages, latest);
        finishReScore(false, version);
    } catch (const Cancelled&) {
        finishReScore(false, version);
    } catch (...) {  // the end of the queued re-score, where a quit's Stopped arrives
        if (isStop(std::current_exception())) {
            // Quitting: the keys stay, so the next launch resumes after the last batch.
            DatabaseManager::logBackgroundJobStopped();
            {
                std::lock_guard lock(mutex_);
                state_.isRunning = false;
                state_.progress = 0;
            }
            publish();
            return;
        }
        AppLog::error(AppLogEventID::reScoreEngineReScoreFailed, {}, std::current_exception());
        finishReScore(false, version);
    }
}

void ReScoreEngine::rebuildAggregates(std::int64_t since, std::int64_t version, std::stop_token cancel) {
    const auto dates = deps_.database->scheduledRead(
        "re_score_language.rebuild_aggregates",
        [&](Connection& db) { return re_score_language_queries::wordDaysSince(db, since); },
        DatabaseQueryIntent::batch);
    if (dates.empty()) {
        std::lock_guard lock(mutex_);
        state_.progress = 1.0;
        return;
    }
    const double ceiling = loadFlightCeilingMs();
    const std::size_t n = dates.size();
    for (std::size_t i = 0; i < n; ++i) {
        checkVersion(version);
        if (quitToken().stop_requested()) throw Stopped{};
        rebuildDayWithRetry(dates[i], ceiling);
        {
            std::lock_guard lock(mutex_);
            state_.progress =
                std::min(0.85 + static_cast<double>(i + 1) / static_cast<double>(n) * 0.14, 0.99);
        }
        publish();
        if (cancel.stop_requested()) throw Cancelled{};
    }
}

void ReScoreEngine::enqueuePendingRequest(std::vector<LanguageCode> languages, std::int64_t version) {
    languages = normalizedTypingLanguages(std::move(languages));
    {
        std::lock_guard lock(mutex_);
        if (state_.pending && version < state_.pending->version) return;
        state_.pending = PendingReScoreRequest{std::move(languages), version};
    }
    AppLog::info(AppLogEventID::reScoreEngineRescoreQueuedLanguageReScoreForVersion);
    publish();
}

std::optional<ReScoreEngine::PendingReScoreRequest> ReScoreEngine::takePendingRequest(
    std::optional<std::int64_t> finishedVersion) {
    std::lock_guard lock(mutex_);
    if (!state_.pending) return std::nullopt;
    auto queued = std::exchange(state_.pending, std::nullopt);
    const std::int64_t current = latestVersion_;
    if (queued->version == current) return queued;
    if (finishedVersion && *finishedVersion == current) return std::nullopt;
    return PendingReScoreRequest{normalizedTypingLanguages(latestLanguages_), current};
}

void ReScoreEngine::finishReScore(bool completed, std::optional<std::int64_t> version) {
    auto pending = takePendingRequest(version);
    const bool done = completed && !pending;
    {
        std::lock_guard lock(mutex_);
        state_.isRunning = false;
        state_.progress = done ? 1.0 : 0.0;
        state_.didJustComplete = done;
        if (pending) {
            // The queued run starts at once: the flag never drops between the two.
            state_.isRunning = true;
            state_.progress = 0;
        }
    }
    Preferences& prefs = preferences();
    prefs.remove(kInProgressKey);
    prefs.remove(kLastTimestampKey);
    prefs.remove(kVersionKey);
    prefs.remove(kLanguagesKey);
    publish();
    if (pending) {
        startRun(std::move(*pending), nullptr, {});
    } else if (completed) {
        holdCompletion();
    }
}

void ReScoreEngine::holdCompletion() {
    std::jthread previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::move(completionTimer_);
    }
    if (previous.joinable()) {
        previous.request_stop();
        previous.join();
    }
    std::jthread timer([this, hold = deps_.completionHold](std::stop_token stop) {
        std::mutex waitMutex;
        std::condition_variable_any wake;
        std::unique_lock lock(waitMutex);
        wake.wait_for(lock, stop, hold, [] { return false; });
        {
            std::lock_guard state(mutex_);
            if (state_.isRunning) return;
            state_.didJustComplete = false;
        }
        publish();
    });
    std::lock_guard lock(mutex_);
    completionTimer_ = std::move(timer);
}

// --- start-up

void ReScoreEngine::resumeOnLaunch() {
    std::vector<DailyStatsPartition> partitions;
    try {
        partitions = loadPendingCanonicalPartitions(*deps_.database, kCanonicalRescoreRepairVersion, now());
    } catch (const std::exception& error) {
        if (isStop(std::current_exception())) throw Stopped{};
        logCaughtError("re_score_language.pending_canonical_partitions", error);
        partitions.clear();
    }
    if (!partitions.empty()) {
        try {
            canonicalRescore(partitions);
        } catch (const std::exception&) {
            if (isStop(std::current_exception())) throw Stopped{};
            AppLog::error(AppLogEventID::reScoreEngineStage4RescoreResumeFailed, {}, std::current_exception());
        }
    }
    Preferences& prefs = preferences();
    if (!prefs.boolean(kInProgressKey)) return;
    std::vector<LanguageCode> stored;
    if (const auto list = prefs.object(kLanguagesKey); list && list->is_array()) {
        for (const auto& item : *list) {
            if (!item.is_string()) continue;
            if (auto code = LanguageCode::make(item.get<std::string>())) stored.push_back(*code);
        }
    }
    std::vector<LanguageCode> current;
    std::int64_t version = 0;
    {
        std::lock_guard lock(mutex_);
        if (deps_.currentTypingLanguages) latestLanguages_ = normalizedTypingLanguages(deps_.currentTypingLanguages());
        current = latestLanguages_;
        version = latestVersion_;
    }
    if (!stored.empty() && normalizedTypingLanguages(stored) == current) {
        reScore(current, version).wait();
    } else {
        finishReScore(false, std::nullopt);
    }
}

void ReScoreEngine::backfillMissingAverageWpm(std::int64_t days) {
    queue_.sync([&] {
        {
            std::lock_guard lock(mutex_);
            if (state_.isRunning) {
                AppLog::info(AppLogEventID::reScoreEngineRescoreBackfillSkippedRunrescoreAlreadyInFlight);
                return;
            }
        }
        const std::int64_t since = now() - days * 86'400'000;
        std::vector<std::string> dates;
        try {
            dates = deps_.database->scheduledRead(
                "re_score_language.backfill_missing_average_wpm",
                [&](Connection& db) { return re_score_language_queries::daysWithoutAverageWpmSince(db, since); },
                DatabaseQueryIntent::batch);
        } catch (const std::exception&) {
            if (isStop(std::current_exception())) throw Stopped{};
            AppLog::error(AppLogEventID::reScoreEngineRescoreBackfillFailedToQueryNullAvgWpmDates, {},
                          std::current_exception());
            return;
        }
        if (dates.empty()) {
            AppLog::info(AppLogEventID::reScoreEngineRescoreBackfillNoNullAvgWpmRowsInLastD);
            return;
        }
        std::vector<std::string> withWords;
        try {
            withWords = deps_.database->scheduledRead(
                "re_score_language.backfill_missing_average_wpm_2",
                [&](Connection& db) {
                    std::vector<std::string> found;
                    for (const auto& date : dates) {
                        if (re_score_language_queries::dayHasPassiveWords(db, date)) found.push_back(date);
                    }
                    return found;
                },
                DatabaseQueryIntent::batch);
        } catch (const std::exception&) {
            if (isStop(std::current_exception())) throw Stopped{};
            AppLog::error(AppLogEventID::reScoreEngineRescoreBackfillFailedToQueryWordEventsExistence, {},
                          std::current_exception());
            return;
        }
        // A day without word events keeps its rows: a rebuild would only delete them.
        if (withWords.size() < dates.size()) {
            AppLog::info(AppLogEventID::reScoreEngineRescoreBackfillSkippingDatesWithNoWordEventsPreservingExisting);
        }
        if (withWords.empty()) {
            AppLog::info(AppLogEventID::reScoreEngineRescoreBackfillNoRecomputableDatesInLastDAfterWord);
            return;
        }
        AppLog::info(AppLogEventID::reScoreEngineRescoreBackfillRepopulatingDates);
        {
            std::lock_guard lock(mutex_);
            state_.isRunning = true;
        }
        publish();
        const double ceiling = loadFlightCeilingMs();
        bool stopped = false;
        for (const auto& date : withWords) {
            if (quitToken().stop_requested()) {
                stopped = true;
                break;
            }
            try {
                rebuildDayWithRetry(date, ceiling);
            } catch (const std::exception&) {
                if (isStop(std::current_exception())) {
                    stopped = true;
                    break;
                }
                AppLog::error(AppLogEventID::reScoreEngineRescoreBackfillFailedFor, {}, std::current_exception());
            }
        }
        if (stopped) {
            // The days left still lack their average and are found again at the next launch.
            finishBackfill();
            throw Stopped{};
        }
        AppLog::info(AppLogEventID::reScoreEngineRescoreBackfillComplete);
        finishBackfill();
    });
}

void ReScoreEngine::finishBackfill() {
    auto pending = takePendingRequest(std::nullopt);
    {
        std::lock_guard lock(mutex_);
        state_.isRunning = pending.has_value();
        if (pending) state_.progress = 0;
    }
    publish();
    if (pending) startRun(std::move(*pending), nullptr, {});
}

}  // namespace tarnwick
