#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/queries/InsightAggregateQueries.hpp"

namespace tarnwick {

// The source's passive words in [startMs, endMs) totalled per application and
// per word-length bucket in one pass over them: each list as
// `insight_aggregate_queries::fetchInsightAppTotals` and `fetchInsightWordLengthTotals`
// give it, by ascending key.
struct InsightDayTotals {
    std::vector<insight_aggregate_queries::InsightWordTotals> apps;
    std::vector<insight_aggregate_queries::InsightWordTotals> wordLengths;
};
InsightDayTotals fetchInsightDayTotals(Connection& reader, const std::string& inputSourceId, std::int64_t startMs,
                                       std::int64_t endMs);

// The word-length bucket of a word event (`row` its alias, empty for none) as
// SQL: "3-5", "6-8", "9+", NULL under three letters.
std::string insightLengthBucketSql(const std::string& row = {});

}  // namespace tarnwick
