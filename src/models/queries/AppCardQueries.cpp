#include "models/queries/AppCardQueries.hpp"

#include <variant>

#include "models/DatabaseManager.hpp"
#include "models/queries/QueryConventions.hpp"

namespace tarnwick::app_card_queries {

std::vector<AppCardRow> fetchAppCardRows(Connection& reader, std::optional<std::int64_t> startMs,
                                         std::optional<std::int64_t> endMs,
                                         const std::optional<std::string>& inputSourceId,
                                         const std::set<std::string>& excludedBundleIds) {
    using Argument = std::variant<std::int64_t, std::string>;
    const bool ranged = startMs && endMs;

    std::vector<std::string> wordConditions{query_conventions::passiveWordEventPredicate("we"),
                                            "we.app_bundle_id IS NOT NULL", "we.app_bundle_id != ''"};
    std::vector<Argument> wordArguments;
    if (!excludedBundleIds.empty()) {
        std::string list;
        for (const auto& placeholder : query_conventions::sqlPlaceholders(excludedBundleIds))
            list += (list.empty() ? "" : ",") + placeholder;
        wordConditions.push_back("we.app_bundle_id NOT IN (" + list + ")");
        wordArguments.insert(wordArguments.end(), excludedBundleIds.begin(), excludedBundleIds.end());
    }
    if (ranged) {
        wordConditions.push_back("we.timestamp >= ? AND we.timestamp <= ?");
        wordArguments.insert(wordArguments.end(), {*startMs, *endMs});
    }
    if (inputSourceId) {
        wordConditions.push_back("we.input_source_id = ?");
        wordArguments.emplace_back(*inputSourceId);
    }

    std::vector<std::string> burstConditions{"1 = 1"};
    std::vector<Argument> burstArguments;
    if (ranged) {
        burstConditions.push_back("b.start_ts >= ? AND b.end_ts <= ?");
        burstArguments.insert(burstArguments.end(), {*startMs, *endMs});
    }
    if (inputSourceId) {
        burstConditions.push_back("b.input_source_id = ?");
        burstArguments.emplace_back(*inputSourceId);
    }

    const auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (const auto& part : parts) out += (out.empty() ? "" : " AND ") + part;
        return out;
    };
    const std::string wordWhere = joined(wordConditions);
    const std::string sql =
        "WITH word_stats AS (\n"
        "  SELECT we.app_bundle_id, COUNT(*) AS word_count,\n"
        "    SUM(CASE WHEN we.was_corrected = 0 AND COALESCE(we.was_misspelled, 0) = 0 THEN 1 ELSE 0 END)"
        " AS clean_words\n"
        "  FROM word_events we\n"
        "  WHERE " + wordWhere + "\n"
        "  GROUP BY we.app_bundle_id\n"
        "  HAVING word_count >= 5\n"
        "), burst_wpm AS (\n"
        "  SELECT bwe.app_bundle_id,\n"
        "    SUM(b.wpm * bwe.app_chars) / NULLIF(SUM(bwe.app_chars), 0) AS app_wpm\n"
        "  FROM (\n"
        "    SELECT we.app_bundle_id AS app_bundle_id, b.id AS burst_id, SUM(LENGTH(we.final_word)) AS app_chars\n"
        "    FROM typing_bursts b CROSS JOIN word_events we\n"
        "    WHERE " + wordWhere + " AND " + joined(burstConditions) + "\n"
        "      AND we.timestamp >= b.start_ts AND we.timestamp <= b.end_ts\n"
        "    GROUP BY b.id, we.app_bundle_id\n"
        "  ) bwe\n"
        "  JOIN typing_bursts b ON b.id = bwe.burst_id\n"
        "  GROUP BY bwe.app_bundle_id\n"
        ")\n"
        "SELECT ws.app_bundle_id, ws.word_count, ws.clean_words, COALESCE(bw.app_wpm, 0) AS app_wpm\n"
        "FROM word_stats ws LEFT JOIN burst_wpm bw ON bw.app_bundle_id = ws.app_bundle_id\n"
        "ORDER BY ws.word_count DESC";

    auto statement = reader.prepare(sql);
    int index = 0;
    const auto bindAll = [&](const std::vector<Argument>& arguments) {
        for (const auto& argument : arguments) std::visit([&](const auto& value) { statement.bind(++index, value); }, argument);
    };
    bindAll(wordArguments);
    bindAll(wordArguments);
    bindAll(burstArguments);

    std::vector<AppCardRow> rows;
    while (statement.step()) {
        AppCardRow row;
        if (statement.columnType(0) == Statement::ValueType::text) row.appBundleId = statement.columnText(0);
        if (statement.columnType(1) == Statement::ValueType::integer) row.wordCount = statement.columnInt64(1);
        if (statement.columnType(2) == Statement::ValueType::integer) row.cleanWords = statement.columnInt64(2);
        if (statement.columnType(3) == Statement::ValueType::real) row.wpm = statement.columnDouble(3);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<AppCardRow> fetchAppCardRows(DatabaseManager& manager, std::optional<std::int64_t> startMs,
                                         std::optional<std::int64_t> endMs,
                                         const std::optional<std::string>& inputSourceId,
                                         const std::set<std::string>& excludedBundleIds) {
    return manager.scheduledRead("database_manager_app_cards.fetch_app_card_rows", [=](Connection& reader) {
        return fetchAppCardRows(reader, startMs, endMs, inputSourceId, excludedBundleIds);
    });
}

}  // namespace tarnwick::app_card_queries
