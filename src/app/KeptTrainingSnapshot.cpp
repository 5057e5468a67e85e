#include "app/KeptTrainingSnapshot.hpp"

#include <chrono>

#include <nlohmann/json.hpp>

#include "curriculum/CurriculumPlanner.hpp"
#include "diagnostics/CaughtError.hpp"
#include "insight_cards/InsightDefinition.hpp"
#include "learner/MasteryEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/OverviewProjectionRevision.hpp"
#include "models/queries/KeptTrainingSnapshotQueries.hpp"
#include "models/queries/UnclassifiedWordsQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/CancellationError.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "training/TrainingSnapshotLoader.hpp"
#include "vocabulary/LocalDayWindow.hpp"

namespace tarnwick {

namespace kept_training_snapshot {

using json = nlohmann::json;
namespace snapshot_queries = kept_training_snapshot_queries;

namespace {

// The error kinds' backfill: its end changes the kinds of the month's words in place.
constexpr const char* kErrorKindsFilledKey = "t6_error_classifier_backfill_v1_done";
// The words the load reads lie in the last 30 days (its diagnosis), from
// local midnight on (its 14-day mistypes): a day more covers both.
constexpr std::int64_t kReadDays = 31;

// The corrected words from `dayKey` on that the repair sweep has yet to
// classify in place; none before its first run builds their index. The
// sweep works oldest first, so on a long history its runs change older
// words for many launches before they reach the month the load reads.
std::int64_t unclassifiedWordsSince(Connection& db, const std::string& dayKey) {
    if (!unclassified_words_queries::indexExists(db)) return -1;
    const auto window = localDayWindow(dayKey);
    return unclassified_words_queries::countSince(db, window ? window->startMs : 0);
}

// What the mastery run leaves in the tables and settings it writes, hashed.
// Its runs are due once a minute and most find nothing new, so the run's time
// would make every launch load again. Its stamps say only when it ran: of
// those only whether one is set counts. The per-key error kinds, which the
// repair sweep adds to as it classifies old words, are the Keyboard tab's.
std::uint64_t masteryDigest(Connection& db) {
    using Kind = snapshot_queries::MasteryValue::Kind;
    std::uint64_t hash = fnv1a64("");
    const auto mix = [&](std::string_view bytes) { hash = fnv1a64(bytes, hash); };
    const auto mixValue = [&](const snapshot_queries::MasteryValue& value) {
        switch (value.kind) {
            case Kind::null: mix("\x01N"); break;
            case Kind::stampSet: mix("\x01S"); break;
            case Kind::integer: mix("\x01I"); break;
            case Kind::real: mix("\x01R"); break;
            case Kind::text: mix("\x01T"); break;
        }
        mix(value.bytes);
    };
    snapshot_queries::walkMasteryState(db, MasteryEngine::kAverageFlightKey, MasteryEngine::kAverageWordCharFlightKey,
                                       {.table = mix, .row = [&] { mix("\x02"); }, .value = mixValue});
    return hash;
}

template <typename T, typename F>
json listJson(const std::vector<T>& items, F toJson) {
    json list = json::array();
    for (const auto& item : items) list.push_back(toJson(item));
    return list;
}

}  // namespace

namespace {

// The token's three parts, joined by '|': what the load reads but the
// curriculum, the steps' outcomes, and the planner's sessions and steps.
struct TokenParts {
    std::string history;
    std::string outcomes;
    std::string plan;

    std::string joined() const { return history + "|" + outcomes + "|" + plan; }
};

std::string planPart(Connection& db, std::int64_t nowMs) {
    // The planner plans anew once an open session is this old (an empty one sooner).
    const auto openOlderThan = [&](std::int64_t ageMs) {
        return snapshot_queries::openSessionsCreatedBefore(db, nowMs - ageMs);
    };
    return std::to_string(snapshot_queries::planMarks(db)) + ":" +
           std::to_string(openOlderThan(CurriculumPlanner::kStaleSessionMs)) + ":" +
           std::to_string(openOlderThan(CurriculumPlanner::kEmptySessionRetryMs));
}

std::optional<TokenParts> tokenParts(Connection& db, const TrainingStore::LoadContext& context, std::int64_t nowMs) {
    // The error kinds' backfill rewrites the month's words in place until it is done.
    if (Setting::fetchValue(db, kErrorKindsFilledKey) != "1") return std::nullopt;
    const auto rows = snapshot_queries::historyMarks(db);
    // A step done or skipped stamps it; planning adds steps without stamps.
    const auto outcomes = snapshot_queries::stepOutcomeMarks(db);
    const auto day = [](std::int64_t ms) {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    };
    TokenParts parts;
    parts.history = std::to_string(rows) + ":" + overview_projection_revision::fetch(db) + ":" +
                    std::to_string(unclassifiedWordsSince(db, day(nowMs - kReadDays * 86'400'000))) + ":" +
                    std::to_string(masteryDigest(db)) + ":" + context.stage.value_or("-") + ":" + day(nowMs);
    parts.outcomes = std::to_string(outcomes);
    parts.plan = planPart(db, nowMs);
    return parts;
}

}  // namespace

std::optional<std::string> changeToken(Connection& db, const TrainingStore::LoadContext& context,
                                       std::int64_t nowMs) {
    const auto parts = tokenParts(db, context, nowMs);
    return parts ? std::optional<std::string>(parts->joined()) : std::nullopt;
}

std::string tokenAfterLoad(Connection& db, const std::string& before, std::int64_t nowMs) {
    // Only the plan part is read again. What else moved since `before` moved
    // in the parts kept as read, so the next token differs and loads again.
    const auto planAt = before.rfind('|');
    if (planAt == std::string::npos || before.find('|') == planAt) return before;
    return before.substr(0, planAt + 1) + planPart(db, nowMs);
}

std::string encode(const std::string& token, const TrainingSnapshot& snapshot, std::int64_t keptAtMs) {
    json mistypes = json::object();
    for (const auto& [id, pairs] : snapshot.mistypePairsByTargetId) {
        mistypes[id] = listJson(pairs, [](const TrainingFocusMistypePair& pair) {
            return json::array({pair.mistyped, pair.corrected});
        });
    }
    json record{{"token", token},
                {"keptAtMs", keptAtMs},
                {"layoutID", snapshot.layoutID},
                {"diagnoses", listJson(snapshot.diagnoses, drillDiagnosisJson)},
                {"confidence", static_cast<int>(snapshot.confidence.kind)},
                {"caveat", snapshot.confidence.caveat},
                {"targets", listJson(snapshot.targets, trainingFocusTargetJson)},
                {"watchlist", listJson(snapshot.watchlist, trainingWatchlistPatternJson)},
                {"graduated", listJson(snapshot.graduated, trainingGraduatedPatternJson)},
                {"mistypes", std::move(mistypes)}};
    if (snapshot.daysCollected) record["daysCollected"] = *snapshot.daysCollected;
    return record.dump();
}

std::optional<TrainingSnapshot> decode(const std::string& text, const std::string& token, std::int64_t nowMs) {
    try {
        const auto record = json::parse(text);
        if (!record.is_object() || record.at("token").get<std::string>() != token) return std::nullopt;
        const auto keptAt = record.at("keptAtMs").get<std::int64_t>();
        if (keptAt > nowMs || nowMs - keptAt > kMaxAgeMs) return std::nullopt;  // a clock set back: loaded again
        TrainingSnapshot snapshot;
        snapshot.layoutID = record.at("layoutID").get<std::string>();
        for (const auto& item : record.at("diagnoses")) {
            auto diagnosis = drillDiagnosisFromJson(item);
            if (!diagnosis) return std::nullopt;  // a drill type this version does not know: loaded again
            snapshot.diagnoses.push_back(std::move(*diagnosis));
        }
        const auto confidence = record.at("confidence").get<int>();
        if (confidence < 0 || confidence > static_cast<int>(ConfidenceLevel::Kind::high)) return std::nullopt;
        snapshot.confidence = {static_cast<ConfidenceLevel::Kind>(confidence), record.at("caveat").get<std::string>()};
        for (const auto& item : record.at("targets")) snapshot.targets.push_back(trainingFocusTargetFromJson(item));
        for (const auto& item : record.at("watchlist")) snapshot.watchlist.push_back(trainingWatchlistPatternFromJson(item));
        for (const auto& item : record.at("graduated")) snapshot.graduated.push_back(trainingGraduatedPatternFromJson(item));
        for (const auto& [id, pairs] : record.at("mistypes").items()) {
            auto& list = snapshot.mistypePairsByTargetId[id];
            for (const auto& pair : pairs) list.push_back({pair.at(0).get<std::string>(), pair.at(1).get<std::string>()});
        }
        if (record.contains("daysCollected")) snapshot.daysCollected = record.at("daysCollected").get<int>();
        return snapshot;
    } catch (const std::exception& error) {
        logCaughtError("kept_training_snapshot.decode", error);
        return std::nullopt;  // loaded again and kept anew
    }
}

std::optional<TrainingSnapshot> load(Connection& db, const std::string& layoutID, const std::string& token,
                                     std::int64_t nowMs) {
    const auto text = Setting::fetchValue(db, kKeyPrefix + layoutID);
    if (!text) return std::nullopt;
    auto snapshot = decode(*text, token, nowMs);
    if (snapshot && snapshot->layoutID != layoutID) return std::nullopt;
    return snapshot;
}

void save(Connection& db, const std::string& token, const TrainingSnapshot& snapshot, std::int64_t nowMs) {
    Setting::upsert(db, Setting{kKeyPrefix + snapshot.layoutID, encode(token, snapshot, nowMs)});
}

}  // namespace kept_training_snapshot

TrainingSnapshot keptOrLoadedTrainingSnapshot(DatabaseManager* db, const TrainingStore::LoadContext& context,
                                              std::stop_token stop, const std::function<void()>& recomputeMasteryIfDue) {
    if (!db) return loadTrainingSnapshot(db, context, std::move(stop), recomputeMasteryIfDue);
    // The mastery run writes what the load ranks by: it goes first, and the
    // counts are read after it and before the load, so typing meanwhile
    // leaves an older token and the next load computes again.
    if (recomputeMasteryIfDue) recomputeMasteryIfDue();
    if (stop.stop_requested()) throw CancellationError();
    std::optional<std::string> token;
    try {
        // Indexed counts and one setting, for the tab's first paint: on the foreground lane.
        auto kept = db->scheduledRead(
            "training_store.kept_snapshot",
            [&](Connection& reader) -> std::optional<TrainingSnapshot> {
                const auto now = currentTimeMs();
                token = kept_training_snapshot::changeToken(reader, context, now);
                if (!token) return std::nullopt;
                return kept_training_snapshot::load(reader, context.layoutID, *token, now);
            },
            DatabaseQueryIntent::foreground);
        if (kept) {
            kept->shouldShowDrillNudge = evaluateDrillNudge(*db, context);
            kept->loadedAtMs = currentTimeMs();
            return std::move(*kept);
        }
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        logCaughtError("kept_training_snapshot.read", error);
        token.reset();
    }
    // A load that fell back somewhere (a read that failed gave no targets) is shown, not kept.
    const auto failuresBefore = handledErrorCount();
    auto snapshot = loadTrainingSnapshot(db, context, stop, {});
    if (!token || handledErrorCount() != failuresBefore) return snapshot;
    try {
        // A load that planned a session wrote what the token counts: kept at
        // the counts it left, the next load (the window's activation, often)
        // finds it current.
        const auto kept = db->scheduledRead("training_store.kept_snapshot_token", [&](Connection& reader) {
            return kept_training_snapshot::tokenAfterLoad(reader, *token, currentTimeMs());
        });
        db->requireWriter()->write(
            [&](Connection& writer) { kept_training_snapshot::save(writer, kept, snapshot, currentTimeMs()); });
    } catch (const std::exception& error) {
        logCaughtError("kept_training_snapshot.save", error);  // the next load computes it again
    }
    return snapshot;
}

}  // namespace tarnwick
