#include "models/queries/BottleneckEngineQueries.hpp"

#include <algorithm>

#include "models/db/Connection.hpp"
#include "models/queries/QueryConventions.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::bottleneck_engine_queries {

std::vector<LetterTransition> frequentTransitions(Connection& db, const std::string& inputSourceId,
                                                  std::int64_t minimumCount) {
    return fetchRecords<LetterTransition>(
        db, "SELECT * FROM letter_transitions WHERE input_source_id = ? AND total_count >= ?", inputSourceId,
        minimumCount);
}

std::vector<PathologyTransitionRow> pathologyTransitionRows(Connection& db, const std::string& inputSourceId,
                                                            const std::vector<std::string>& bigrams) {
    std::vector<PathologyTransitionRow> rows;
    if (bigrams.empty()) return rows;
    std::string values;
    for (std::size_t i = 0; i < bigrams.size(); ++i) values += i ? ", (?, ?)" : "(?, ?)";
    auto statement = db.prepare(
        "WITH requested(from_char, to_char) AS (VALUES " + values +
        ") SELECT lt.from_char, lt.to_char, lt.pathology_class, lt.total_count, COALESCE(lt.sum_flight_ms, 0), "
        "COALESCE(lt.sum_squared_flight_ms, 0), COALESCE(lt.flight_count, lt.total_count), lt.error_count "
        "FROM letter_transitions lt JOIN requested r ON lt.from_char = r.from_char AND lt.to_char = r.to_char "
        "WHERE lt.input_source_id = ? AND lt.pathology_class IS NOT NULL AND lt.total_count > 0");
    int index = 1;
    for (const auto& bigram : bigrams) {
        const auto chars = text::characters(bigram);
        statement.bind(index++, chars.size() > 0 ? chars[0] : std::string());
        statement.bind(index++, chars.size() > 1 ? chars[1] : std::string());
    }
    statement.bind(index, inputSourceId);
    while (statement.step()) {
        if (statement.isNull(2)) continue;
        const auto pathology = pathologyClassFromRawValue(statement.columnText(2));
        if (!pathology) continue;
        rows.push_back({statement.columnText(0) + statement.columnText(1), *pathology, statement.columnInt64(3),
                        query_conventions::lenientDouble(statement, 4), query_conventions::lenientDouble(statement, 5),
                        statement.columnInt64(6), statement.columnInt64(7)});
    }
    return rows;
}

std::vector<PathologyKeyRow> pathologyKeyRows(Connection& db, const std::string& inputSourceId) {
    auto statement = db.prepare(
        "SELECT ks.key_char, ks.pathology_class, ks.total_presses, ks.correct_presses, "
        "COALESCE(ks.sum_flight_ms, 0), COALESCE(ks.flight_count, 0), baseline.avg_flight_ms AS baseline_flight_ms "
        "FROM key_stats_v2 ks LEFT JOIN (SELECT input_source_id, key_char, "
        "SUM(sum_flight_ms) / NULLIF(SUM(flight_count), 0) AS avg_flight_ms FROM key_stats_v2 "
        "WHERE input_source_id = ? AND modifier_flags = 0 AND flight_count > 0 GROUP BY input_source_id, key_char) "
        "baseline ON baseline.input_source_id = ks.input_source_id AND baseline.key_char = ks.key_char "
        "WHERE ks.input_source_id = ? AND ks.pathology_class IS NOT NULL AND ks.pathology_class <> ? "
        "AND ks.total_presses > 0");
    statement.bindAll(inputSourceId, inputSourceId, std::string("unclassified"));
    std::vector<PathologyKeyRow> rows;
    while (statement.step()) {
        const auto pathology = pathologyClassFromRawValue(statement.columnText(1));
        if (!pathology) continue;
        const std::int64_t presses = statement.columnInt64(2);
        const std::int64_t errors = std::max<std::int64_t>(0, presses - statement.columnInt64(3));
        rows.push_back({statement.columnText(0), *pathology, presses, query_conventions::lenientDouble(statement, 4),
                        statement.columnInt64(5), errors, query_conventions::lenientOptionalDouble(statement, 6)});
    }
    return rows;
}

void forEachMotorRoleRow(Connection& db, const std::string& inputSourceId, const std::string& key,
                         const std::function<void(const MotorRoleRow&)>& visit) {
    // The key is matched literally inside the trigram: "%", "_" and "\" are escaped.
    std::string pattern = "%";
    for (const char c : key) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    pattern += "%";
    auto statement = db.prepare(
        "SELECT from_char AS other_char, from_char, to_char, pathology_class, error_rate, total_count "
        "FROM letter_transitions WHERE input_source_id = ? AND to_char = ? AND pathology_class IS NOT NULL "
        "UNION ALL SELECT to_char AS other_char, from_char, to_char, pathology_class, error_rate, total_count "
        "FROM letter_transitions WHERE input_source_id = ? AND from_char = ? AND from_char <> to_char "
        "AND pathology_class IS NOT NULL "
        "UNION ALL SELECT trigram AS other_char, NULL, NULL, pathology_class, "
        "CAST(error_count AS REAL) / total_count AS error_rate, total_count FROM letter_trigrams "
        "WHERE input_source_id = ? AND trigram LIKE ? ESCAPE '\\' AND total_count >= ? AND error_count > 0 "
        "AND pathology_class IN (?, ?)");
    statement.bindAll(inputSourceId, key, inputSourceId, key, inputSourceId, pattern, std::int64_t{8},
                      std::string("sfs"), std::string("redirect"));
    while (statement.step()) {
        MotorRoleRow row;
        row.otherChar = query_conventions::optionalTextView(statement, 0);
        row.fromChar = query_conventions::optionalTextView(statement, 1);
        row.toChar = query_conventions::optionalTextView(statement, 2);
        row.pathologyClass = query_conventions::optionalTextView(statement, 3);
        row.errorRate = query_conventions::lenientOptionalDouble(statement, 4);
        if (!statement.isNull(5)) row.totalCount = statement.columnInt64(5);
        visit(row);
    }
}

}  // namespace tarnwick::bottleneck_engine_queries
