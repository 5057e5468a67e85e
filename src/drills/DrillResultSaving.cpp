#include "drills/DrillResultSaving.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "drills/DrillTargetMetadata.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/DrillSessionQueries.hpp"
#include "models/queries/QueryConventions.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

constexpr double kDefaultFlightMs = 200;
constexpr const char* kUserFlightSettingKey = "user_avg_word_char_flight_ms";

std::string keyListJSON(const std::vector<std::string>& keys) {
    try {
        return nlohmann::json(keys).dump();
    } catch (const std::exception& error) {
        logCaughtError("drill_result_saving.key_list_json", error);
        return "[]";
    }
}

// Folded, lower-cased, trimmed and cut to its first `count` characters.
std::string masteryTargetValue(std::string_view text, std::size_t count) {
    return text::prefixCharacters(text::trimmed(text::lowercased(text::foldDiacritics(text))), count);
}

std::string withoutArrows(std::string text) {
    const std::string arrow = "\u2192";
    for (auto at = text.find(arrow); at != std::string::npos; at = text.find(arrow, at)) text.erase(at, arrow.size());
    return text;
}

std::optional<double> parsedNumber(const std::string& text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || at != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

DrillQualityVerdict DrillQualityVerdict::evaluate(int completed, int total, std::int64_t durationMs, double accuracy) {
    if (static_cast<double>(completed) / std::max(total, 1) < 0.5) return {Reason::repsBelow50pct};
    if (accuracy < 0.7) return {Reason::accuracyBelow70pct};
    if (durationMs < 30000) return {Reason::sessionTooShort};
    return {};
}

std::string DrillQualityVerdict::storedVerdict() const { return belowFloor ? "below_floor" : "passed"; }

std::optional<std::string> DrillQualityVerdict::storedReason() const {
    if (!belowFloor) return std::nullopt;
    switch (*belowFloor) {
    case Reason::repsBelow50pct: return "repsBelow50pct";
    case Reason::accuracyBelow70pct: return "accuracyBelow70pct";
    case Reason::sessionTooShort: return "sessionTooShort";
    }
    return std::nullopt;
}

DrillQualityVerdict drillQualityVerdictOf(const DrillResult& result, const std::vector<DrillWordResult>& wordResults) {
    const auto durationMs = static_cast<std::int64_t>(result.timeSeconds * 1000);
    int completed = static_cast<int>(wordResults.size());
    // The speed ladder keeps no word records: without this every run would read as no reps at all.
    if (result.exerciseFormat == DrillFormat::speedLadder && wordResults.empty()) {
        completed = result.wordsCompleted.value_or(0);
    }
    const int total = std::max(result.totalWordCount, completed);
    return DrillQualityVerdict::evaluate(completed, total, durationMs, result.accuracy / 100);
}

std::vector<MasteryTargetPair> masteryTargetPairs(const DrillDiagnosis& diagnosis) {
    const auto metadata = diagnosis.targetMetadata();
    std::vector<MasteryTargetPair> pairs;
    switch (diagnosis.drillType) {
    case DrillType::keyFocus:
    case DrillType::symbolDrill:
    case DrillType::fingerDrill:
    case DrillType::speedLadder:
        for (const auto& component : metadata.components) {
            auto value = masteryTargetValue(component, 1);
            if (!value.empty()) pairs.emplace_back(std::move(value), "key");
        }
        break;
    case DrillType::bigramFlow:
    case DrillType::fingerReach:
    case DrillType::contrast: {
        const auto sources = metadata.kind == DrillTargetKind::bigramSet ? metadata.components
                                                                         : std::vector<std::string>{metadata.primary};
        for (const auto& source : sources) {
            auto value = masteryTargetValue(withoutArrows(source), 2);
            if (text::characterCount(value) == 2) pairs.emplace_back(std::move(value), "bigram");
        }
        break;
    }
    case DrillType::trigramFlow: {
        auto value = masteryTargetValue(metadata.primary, 3);
        if (text::characterCount(value) == 3) pairs.emplace_back(std::move(value), "trigram");
        break;
    }
    default:
        break;
    }
    return pairs;
}

std::vector<WordMasteryOutcome> wordReplayOutcomes(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                                   const std::optional<std::string>& storedFlightMs) {
    const auto stored = storedFlightMs ? parsedNumber(*storedFlightMs) : std::nullopt;
    const double usual = stored.value_or(kDefaultFlightMs);
    const double drill = result.wpm > 0 ? 60000.0 / (result.wpm * 5) : kDefaultFlightMs;
    const double speed =
        stored && *stored <= 0 ? 0.285 : 0.57 * 2 / (1 + std::exp(2 * (drill - usual) / usual));
    std::vector<WordMasteryOutcome> outcomes;
    for (const auto& target : diagnosis.targets()) {
        const auto word = text::lowercased(target);
        if (word.empty()) continue;
        double accuracy = result.accuracy;
        if (result.wordAccuracies) {
            if (auto found = result.wordAccuracies->find(target); found != result.wordAccuracies->end()) {
                accuracy = found->second;
            } else if (auto lower = result.wordAccuracies->find(word); lower != result.wordAccuracies->end()) {
                accuracy = lower->second;
            }
        }
        outcomes.push_back({word, std::clamp((speed + 0.43 * accuracy / 100) * 100, 0.0, 100.0)});
    }
    return outcomes;
}

DrillSession makeDrillSessionRecord(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                    const std::vector<DrillWordResult>& wordResults,
                                    const DrillQualityVerdict& verdict, std::int64_t nowMs) {
    const auto metadata = encodeDrillTargetMetadata(diagnosis, result, wordResults);
    DrillSession session;
    session.timestamp = nowMs;
    session.drillType = std::string(rawValueOf(diagnosis.drillType));
    session.drillFormat = std::string(rawValueOf(diagnosis.exerciseFormat));
    session.targets = diagnosis.target;
    session.targetKind = std::string(rawValueOf(diagnosis.targetMetadata().kind));
    session.targetPayload = targetPayloadColumnText(metadata);
    session.durationMs = static_cast<std::int64_t>(result.timeSeconds * 1000);
    session.totalWords = static_cast<std::int64_t>(wordResults.size());
    session.correctWords = std::count_if(wordResults.begin(), wordResults.end(),
                                         [](const DrillWordResult& word) { return word.accuracy >= 100; });
    session.accuracyPct = result.accuracy;
    session.wpm = result.wpm;
    session.baselineAccuracy = diagnosis.baselineAccuracy;
    session.improvementPct = result.accuracy - diagnosis.baselineAccuracy;
    if (result.phaseTransitionWord) session.phaseTransitionWord = *result.phaseTransitionWord;
    session.qualityVerdict = verdict.storedVerdict();
    session.qualityReason = verdict.storedReason();
    session.completionReason = std::string(rawValueOf(result.completionReason));
    return session;
}

void writeSyntheticDrillWordEvents(const std::vector<DrillWordResult>& wordResults, DrillType drillType,
                                   const std::string& inputSourceId, DatabaseManager& database, std::int64_t nowMs) {
    if (drillType == DrillType::slowBurn || drillType == DrillType::codeDrill || drillType == DrillType::onboarding ||
        wordResults.empty()) {
        return;
    }
    std::vector<WordEvent> events;
    events.reserve(wordResults.size());
    for (const auto& word : wordResults) {
        WordEvent event;
        event.timestamp = nowMs;
        event.appBundleId = std::string(query_conventions::kDrillBundleId);
        event.inputSourceId = inputSourceId;
        event.firstAttempt = word.firstAttempt;
        event.finalWord = word.word;
        event.wasCorrected = word.accuracy < 100;
        event.errorKeys = keyListJSON(word.errorKeys);
        event.intendedKeys = keyListJSON(word.intendedKeys);
        if (word.durationMs) event.durationMs = *word.durationMs;
        event.isRealWord = 1;
        events.push_back(std::move(event));
    }
    try {
        database.withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& writer) { word_event_insert_queries::insertWordEvents(events, writer); });
        });
        AppLog::info(AppLogEventID::drillEngineDrillwritebackInsertedSyntheticWordEvents);
    } catch (const std::exception& error) {
        AppLog::error(AppLogEventID::drillEngineDrillwritebackFailed, {}, error);
    }
}

DrillSaveOutcome saveDrillResult(const DrillResult& result, const DrillDiagnosis& diagnosis,
                                 const std::vector<DrillWordResult>& wordResults, const std::string& inputSourceId,
                                 DatabaseManager& database, const DrillSaveFollowUps& followUps,
                                 std::optional<std::int64_t> nowMs) {
    const auto targets = diagnosis.targets();
    DrillSaveOutcome outcome;
    outcome.verdict = drillQualityVerdictOf(result, wordResults);
    const std::int64_t now = nowMs.value_or(currentTimeMs());
    const auto session = makeDrillSessionRecord(result, diagnosis, wordResults, outcome.verdict, now);

    try {
        database.withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& writer) {
                outcome.sessionId = drill_session_queries::recordDrillSession(writer, session, targets, inputSourceId);
            });
        });
    } catch (const std::exception& error) {
        outcome.sessionId.reset();
        AppLog::error(AppLogEventID::drillEngineFailedToSaveDrillWithBaselines, {}, error);
    }

    writeSyntheticDrillWordEvents(wordResults, diagnosis.drillType, inputSourceId, database, now);
    if (!outcome.sessionId) return outcome;
    const std::int64_t sessionId = *outcome.sessionId;

    if (diagnosis.drillType == DrillType::wordReplay) {
        std::optional<std::string> storedFlight;
        try {
            storedFlight = database.scheduledRead(
                "drill_result_saving.save_drill_result",
                [](Connection& reader) { return Setting::fetchValue(reader, kUserFlightSettingKey); },
                DatabaseQueryIntent::background);
        } catch (const std::exception& error) {
            // The usual pace then stands in.
            logCaughtError("drill_result_saving.user_flight_setting", error);
        }
        const auto outcomes = wordReplayOutcomes(result, diagnosis, storedFlight);
        if (!outcomes.empty() && followUps.recordDrillOutcome) {
            try {
                followUps.recordDrillOutcome(outcomes, sessionId, now, outcome.verdict);
            } catch (const std::exception& error) {
                AppLog::error(AppLogEventID::drillEngineFailedToRecordDrillOutcomeIntoUsertypingmodel, {}, error);
            }
        }
    }

    const auto pairs = masteryTargetPairs(diagnosis);
    if (pairs.empty() || !followUps.advanceReview) return outcome;
    outcome.hookRan = true;
    try {
        database.withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& writer) {
                for (const auto& pair : pairs) {
                    followUps.advanceReview(writer, pair, inputSourceId, outcome.verdict, sessionId, now);
                }
            });
        });
    } catch (const std::exception& error) {
        AppLog::error(AppLogEventID::drillEngineM32drillcompletionhookFailed, {}, error);
    }
    return outcome;
}

}  // namespace tarnwick
