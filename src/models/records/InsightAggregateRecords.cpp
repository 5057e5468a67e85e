#include "models/records/InsightAggregateRecords.hpp"

namespace tarnwick {

void upsertInsightEvalState(Connection& db, const InsightEvalState& state) {
    upsertRecord(db, state, {"input_source_id"});
}

void replaceInsightDailyAggregates(Connection& db, const std::string& date, const std::string& inputSourceId,
                                   const std::vector<InsightAppDaily>& apps,
                                   const std::vector<InsightWordLengthDaily>& lengthBuckets) {
    db.run("DELETE FROM insight_app_daily WHERE date = ?1 AND input_source_id = ?2", date, inputSourceId);
    db.run("DELETE FROM insight_word_length_daily WHERE date = ?1 AND input_source_id = ?2", date, inputSourceId);
    RecordInserter<InsightAppDaily> appInserter(db);
    for (const auto& app : apps) appInserter.insert(app);
    RecordInserter<InsightWordLengthDaily> bucketInserter(db);
    for (const auto& bucket : lengthBuckets) bucketInserter.insert(bucket);
}

void replaceInsightAggregateMetrics(Connection& db, const std::string& inputSourceId,
                                    const std::vector<InsightPBMetric>& metrics) {
    auto remove = db.prepare("DELETE FROM insight_pb_metrics WHERE input_source_id = ?1 AND metric_key = ?2");
    for (auto key : kInsightAggregateMetricKeys) {
        remove.reset();
        remove.bindAll(inputSourceId, key);
        remove.run();
    }
    for (const auto& metric : metrics) upsertRecord(db, metric, {"metric_key", "input_source_id"});
}

}  // namespace tarnwick
