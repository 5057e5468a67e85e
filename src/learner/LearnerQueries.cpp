#include "learner/LearnerQueries.hpp"

#include <nlohmann/json.hpp>

#include "models/DatabaseManager.hpp"
#include "models/db/Connection.hpp"
#include "models/records/RecordMapping.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::learner {

namespace {

constexpr const char* kLocalDateSince = "date >= date(? / 1000, 'unixepoch', 'localtime')";

std::int64_t nonNegative(const std::optional<std::int64_t>& value) { return value && *value > 0 ? *value : 0; }

}  // namespace

std::vector<LetterTransition> fetchMasteredTransitions(const std::string& inputSourceId, std::int64_t minTotalCount,
                                                       Connection& db) {
    return fetchRecords<LetterTransition>(
        db,
        "SELECT * FROM letter_transitions\n"
        "WHERE input_source_id = ? AND total_count >= ? AND last_mastery_compute IS NOT NULL",
        inputSourceId,
        minTotalCount);
}

WindowCounts fetchKeyWindowCount(const std::string& inputSourceId, const std::string& key, std::int64_t sinceMs,
                                 Connection& db) {
    auto statement = db.cached(std::string("SELECT SUM(total_presses) AS occurrences_14d,\n"
                                           "       SUM(total_presses - correct_presses) AS errors_14d\n"
                                           "FROM key_stats_daily\n"
                                           "WHERE input_source_id = ? AND LOWER(key_char) = LOWER(?) AND ") +
                               kLocalDateSince);
    statement->bindAll(inputSourceId, key, sinceMs);
    if (!statement->step()) return {};
    return {nonNegative(statement->column<std::optional<std::int64_t>>(0)),
            nonNegative(statement->column<std::optional<std::int64_t>>(1))};
}

std::map<std::string, WindowCounts> fetchKeyWindowCounts(const std::string& inputSourceId, std::int64_t sinceMs,
                                                         Connection& db) {
    auto statement = db.cached(std::string("SELECT key_char, SUM(total_presses), SUM(total_presses - correct_presses)\n"
                                           "FROM key_stats_daily\nWHERE input_source_id = ? AND ") +
                               kLocalDateSince + "\nGROUP BY key_char");
    statement->bindAll(inputSourceId, sinceMs);
    std::map<std::string, WindowCounts> counts;
    while (statement->step()) {
        const auto key = statement->column<std::optional<std::string>>(0);
        if (!key || key->empty()) continue;
        counts[*key] = {nonNegative(statement->column<std::optional<std::int64_t>>(1)),
                        nonNegative(statement->column<std::optional<std::int64_t>>(2))};
    }
    return counts;
}

std::map<std::string, WindowCounts> fetchTransitionWindowCounts(const std::string& inputSourceId,
                                                                std::int64_t sinceMs, Connection& db) {
    auto statement = db.cached(std::string("SELECT from_char, to_char, SUM(total_count), SUM(error_count)\n"
                                           "FROM letter_transitions_daily\nWHERE input_source_id = ? AND ") +
                               kLocalDateSince + "\nGROUP BY from_char, to_char");
    statement->bindAll(inputSourceId, sinceMs);
    std::map<std::string, WindowCounts> counts;
    while (statement->step()) {
        counts[statement->column<std::string>(0) + kPairSeparator + statement->column<std::string>(1)] = {
            nonNegative(statement->column<std::optional<std::int64_t>>(2)),
            nonNegative(statement->column<std::optional<std::int64_t>>(3))};
    }
    return counts;
}

void TrigramWindowTally::add(std::string_view finalWord, std::optional<std::string_view> errorPositions) {
    auto found = trigramsOfWord_.find(std::string(finalWord));
    if (found == trigramsOfWord_.end()) {
        const auto tracked = [](char32_t c) { return (c >= U'a' && c <= U'z') || c == U'\''; };
        Slots slots;
        const std::u32string word = text::scalars(text::lowercased(std::string(finalWord)));
        for (std::size_t i = 0; i + 3 <= word.size(); ++i) {
            if (!tracked(word[i]) || !tracked(word[i + 1]) || !tracked(word[i + 2])) continue;
            slots.emplace_back(&counts_[text::fromScalars(word.substr(i, 3))], static_cast<std::int64_t>(i));
        }
        found = trigramsOfWord_.emplace(std::string(finalWord), std::move(slots)).first;
    }
    if (found->second.empty()) return;
    errorPositions_.clear();
    if (errorPositions && *errorPositions != "[]") {
        const auto parsed = nlohmann::json::parse(*errorPositions, nullptr, false);
        if (parsed.is_array()) {
            for (const auto& position : parsed) {
                if (position.is_number_integer()) errorPositions_.push_back(position.get<std::int64_t>());
            }
        }
    }
    for (const auto& [entry, start] : found->second) {
        ++entry->occurrences;
        for (std::int64_t position : errorPositions_) {
            if (position >= start && position < start + 3) {
                ++entry->errors;
                break;
            }
        }
    }
}

std::string trigramWindowWordsPredicate() {
    return "input_source_id = ?1 AND " + query_conventions::passiveWordEventPredicate() +
           " AND app_bundle_id IS NOT NULL AND app_bundle_id != ''";
}

std::map<std::string, WindowCounts> fetchTrigramWindowCounts(const std::string& inputSourceId, std::int64_t sinceMs,
                                                             Connection& db, std::int64_t fromMs,
                                                             std::int64_t untilMs) {
    static const std::string sql = "SELECT final_word, error_positions FROM word_events\nWHERE " +
                                   trigramWindowWordsPredicate() + " AND " +
                                   query_conventions::localDayOnOrAfterTime("timestamp", 2) +
                                   " AND timestamp >= ?4 AND timestamp < ?5 AND LENGTH(final_word) >= 3";
    auto statement = db.cached(sql);
    statement->bindAll(inputSourceId, sinceMs, query_conventions::localDayOnOrAfterBound(sinceMs), fromMs, untilMs);
    TrigramWindowTally tally;
    while (statement->step()) {
        std::optional<std::string_view> positions;
        if (statement->columnType(1) != Statement::ValueType::null) positions = statement->columnTextView(1);
        tally.add(statement->columnTextView(0), positions);
    }
    return tally.take();
}

std::string databaseIdentity(Connection& db) {
    auto statement = db.prepare("PRAGMA database_list");
    std::string identity;
    bool first = true;
    while (statement.step()) {
        const auto file = statement.column<std::optional<std::string>>(2);
        if (!file) continue;
        if (!first) identity += "|";
        first = false;
        identity += *file;
    }
    return identity;
}

void scheduleTransferTest(Connection& db, const ScheduledTransferTest& test) {
    db.run("INSERT INTO transfer_tests (target, target_type, scheduled_at_ms, window_ms, drill_session_id, "
           "window_rationale, pre_mastery, in_drill_mastery, pre_observation_count, status) "
           "VALUES (:target, :type, :scheduled, :window, :drillId, :rationale, :pre, :inDrill, :preObs, 'scheduled') "
           "ON CONFLICT (target, target_type) WHERE status = 'scheduled' DO UPDATE SET "
           "scheduled_at_ms = excluded.scheduled_at_ms, window_ms = excluded.window_ms, "
           "drill_session_id = excluded.drill_session_id, window_rationale = excluded.window_rationale, "
           "pre_mastery = excluded.pre_mastery, in_drill_mastery = excluded.in_drill_mastery, "
           "pre_observation_count = excluded.pre_observation_count",
           test.target, test.targetType, test.scheduledAtMs, test.windowMs, test.drillSessionId, test.windowRationale,
           test.preMastery, test.inDrillMastery, test.preObservationCount);
}

}  // namespace tarnwick::learner
