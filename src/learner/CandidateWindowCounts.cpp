#include "learner/CandidateWindowCounts.hpp"

#include <array>
#include <chrono>
#include <limits>
#include <stop_token>

#include "diagnostics/CaughtError.hpp"
#include "learner/UserTypingModel.hpp"
#include "models/DatabaseManager.hpp"
#include "models/WordEventSummaries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/UserTypingModelQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/Formatters.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick::learner {

namespace {

constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

using WordCounts = std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>>;

kept_day_window_counts::Day keptDayOf(const WordCounts& words, const std::map<std::string, WindowCounts>& trigrams,
                                      std::int64_t startMs, std::int64_t endMs, std::int64_t unclassified) {
    kept_day_window_counts::Day day;
    day.startMs = startMs;
    day.endMs = endMs;
    day.unclassified = unclassified;
    day.words.reserve(words.size());
    for (const auto& [word, count] : words) day.words.push_back({word, count.first, count.second});
    day.trigrams.reserve(trigrams.size());
    for (const auto& [trigram, count] : trigrams) day.trigrams.push_back({trigram, count.occurrences, count.errors});
    return day;
}

}  // namespace

CandidateWindowRead::CandidateWindowRead(DatabaseManager& database, std::string inputSourceId,
                                         std::int64_t windowStartMs, std::int64_t nowMs)
    : database_(database),
      inputSourceId_(std::move(inputSourceId)),
      windowStartMs_(windowStartMs),
      nowMs_(nowMs),
      days_(daysOf(windowStartMs, nowMs)) {
    if (!days_) return;
    keptRead_ = database_.startScheduledRead(
        "user_typing_model.priority_candidates_11",
        [inputSourceId = inputSourceId_, closedBeforeMs = days_->todayStartMs](Connection& db) {
            auto stand = kept_day_window_counts::standOf(db);
            auto kept = kept_day_window_counts::lookUp(db, inputSourceId, stand, closedBeforeMs);
            return std::pair{std::move(stand), std::move(kept)};
        },
        std::stop_token());
}

std::optional<CandidateWindowRead::Days> CandidateWindowRead::daysOf(std::int64_t windowStartMs, std::int64_t nowMs) {
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    // The window's days run from the local day of its start.
    const auto firstKey = formatDayKey(system_clock::time_point(milliseconds(windowStartMs)));
    std::string key = formatDayKey(system_clock::time_point(milliseconds(nowMs)));
    const auto today = localDayWindow(key);
    if (!today || today->startMs > nowMs || nowMs >= today->endMs) return std::nullopt;
    Days days;
    days.todayStartMs = today->startMs;
    std::int64_t nextStartMs = today->startMs;
    while (key != firstKey) {
        auto previous = previousDayKey(key);
        if (!previous || days.closed.size() > 16) return std::nullopt;
        key = std::move(*previous);
        const auto window = localDayWindow(key);
        if (!window || window->endMs != nextStartMs) return std::nullopt;
        nextStartMs = window->startMs;
        days.closed.emplace(key, std::pair{window->startMs, window->endMs});
    }
    if (nextStartMs > windowStartMs) return std::nullopt;
    return days;
}

CandidateWindowRead::Read CandidateWindowRead::readSpan(Connection& db, const std::string& inputSourceId,
                                                        std::int64_t windowStartMs, const Span& span) {
    Read read;
    // Before the words: a word classified between the two leaves the day's
    // record stale, never wrong.
    if (!span.dayKey.empty()) {
        read.unclassified = kept_day_window_counts::unclassifiedBetween(db, span.fromMs, span.untilMs);
    }
    // Once the narrow copy holds every word the words are counted there and
    // the trigrams, which take the words' texts and error positions, on the
    // words; until then both in one pass over the words.
    if (overview_words::ready(db)) {
        user_typing_model_queries::visitCopiedWindowWordCounts(
            db, inputSourceId, windowStartMs, span.fromMs, span.untilMs,
            [&](const user_typing_model_queries::CopiedWordCount& word) {
                read.words.emplace(std::string(word.word), std::pair{word.occurrences, word.errors});
            });
        try {
            read.trigrams = fetchTrigramWindowCounts(inputSourceId, windowStartMs, db, span.fromMs, span.untilMs);
        } catch (...) {
            read.trigramError = std::current_exception();
        }
        return read;
    }
    TrigramWindowTally trigrams;
    user_typing_model_queries::visitWindowWordEvents(db, inputSourceId, windowStartMs, span.fromMs, span.untilMs,
                                                     [&](const user_typing_model_queries::WindowWordEvent& event) {
                                                         auto& word = read.words[std::string(event.lowerWord)];
                                                         ++word.first;
                                                         word.second += event.missed ? 1 : 0;
                                                         if (event.holdsTrigram)
                                                             trigrams.add(event.finalWord, event.errorPositions);
                                                     });
    read.trigrams = trigrams.take();
    return read;
}

void CandidateWindowRead::startReads() {
    if (days_ && keptRead_) {
        try {
            std::tie(stand_, kept_) = keptRead_->get();
        } catch (const std::exception& error) {
            logCaughtError("user_typing_model.kept_day_window_counts", error);
            stand_ = {};  // nothing kept, nor keepable
        }
        // A day counted in another time zone is read again.
        std::erase_if(kept_, [&](const auto& kept) {
            const auto found = days_->closed.find(kept.first);
            return found == days_->closed.end() ||
                   found->second != std::pair{kept.second.startMs, kept.second.endMs};
        });
        spans_.push_back({days_->todayStartMs, kUnbounded, {}});
        for (auto day = days_->closed.rbegin(); day != days_->closed.rend(); ++day) {
            if (!kept_.contains(day->first)) spans_.push_back({day->second.first, day->second.second, day->first});
        }
    } else {
        // The latest first: a history's last days are often its busiest.
        const std::int64_t part = (UserTypingModel::kRecentWindowMs + query_conventions::kLocalDaySlackMs) / 3;
        spans_.push_back({nowMs_ - part, kUnbounded, {}});
        spans_.push_back({nowMs_ - 2 * part, nowMs_ - part, {}});
        spans_.push_back({std::numeric_limits<std::int64_t>::min(), nowMs_ - 2 * part, {}});
    }
    // The latest span, today's or the latest part, is labelled apart from the rest.
    const std::array<AppLogName, 2> labels{AppLogName("user_typing_model.priority_candidates_7"),
                                           AppLogName("user_typing_model.priority_candidates_8")};
    for (const auto& span : spans_) {
        // Its own copies: a read may outlive this object when another throws.
        reads_.push_back(database_.startScheduledRead(
            labels[reads_.empty() ? 0 : 1],
            [inputSourceId = inputSourceId_, windowStartMs = windowStartMs_, span](Connection& db) {
                return readSpan(db, inputSourceId, windowStartMs, span);
            },
            std::stop_token()));
    }
}

CandidateWindowCounts CandidateWindowRead::take() {
    CandidateWindowCounts window;
    const auto addWord = [&](const std::string& word, std::int64_t occurrences, std::int64_t errors) {
        auto& into = window.words[word];
        into.first += occurrences;
        into.second += errors;
    };
    const auto addTrigram = [&](const std::string& trigram, std::int64_t occurrences, std::int64_t errors) {
        auto& into = window.trigrams[trigram];
        into.occurrences += occurrences;
        into.errors += errors;
    };
    for (const auto& [key, day] : kept_) {
        for (const auto& count : day.words) addWord(count.key, count.occurrences, count.errors);
        for (const auto& count : day.trigrams) addTrigram(count.key, count.occurrences, count.errors);
    }
    kept_day_window_counts::Days counted;  // the closed days read now that the record may keep
    for (std::size_t i = 0; i < reads_.size(); ++i) {
        auto read = reads_[i].get();
        for (const auto& [word, counts] : read.words) addWord(word, counts.first, counts.second);
        if (read.trigramError) {
            window.trigramsRead = false;
            try {
                std::rethrow_exception(read.trigramError);
            } catch (const std::exception& error) {
                logCaughtError("user_typing_model.concurrent_read", error);
            }
            continue;
        }
        for (const auto& [trigram, counts] : read.trigrams) addTrigram(trigram, counts.occurrences, counts.errors);
        const auto& span = spans_[i];
        const bool settled = span.untilMs <= nowMs_ - query_conventions::kDaySettledMs;
        if (!span.dayKey.empty() && read.unclassified && settled) {
            counted.emplace(span.dayKey,
                            keptDayOf(read.words, read.trigrams, span.fromMs, span.untilMs, *read.unclassified));
        }
    }
    if (!window.trigramsRead) window.trigrams.clear();
    if (stand_.token.empty() || counted.empty()) return window;
    // Kept for the next count unless the writer is busy (the history's fills
    // may hold it for seconds): the candidates never wait for it.
    counted.merge(kept_);
    try {
        const auto text = kept_day_window_counts::encode(stand_, counted);
        database_.requireWriter()->writeIfFree([&](Connection& db) {
            Setting::upsert(db, Setting{kept_day_window_counts::key(inputSourceId_), text});
        });
    } catch (const std::exception& error) {
        logCaughtError("user_typing_model.keep_day_window_counts", error);
    }
    return window;
}

}  // namespace tarnwick::learner
