#include "learner/MasteryTypes.hpp"

#include <stdexcept>

#include "models/db/Statement.hpp"

namespace tarnwick {

nlohmann::json masteryTargetJson(const MasteryTarget& target) {
    return nlohmann::json{{"value", target.value}, {"type", std::string(rawValue(target.type))}};
}

MasteryTarget masteryTargetFromJson(const nlohmann::json& json) {
    if (!json.is_object() || !json.contains("value") || !json.contains("type") || !json["value"].is_string() ||
        !json["type"].is_string()) {
        throw std::invalid_argument("mastery target: expected a text value and a text type");
    }
    const auto type = masteryTargetEntityTypeFromRawValue(json["type"].get<std::string>());
    if (!type) throw std::invalid_argument("mastery target: unknown type");
    return MasteryTarget{json["value"].get<std::string>(), *type};
}

void MasteryEntity::setWindowCounts(std::int64_t occurrences, std::int64_t errors) {
    occurrences14d = occurrences;
    errors14d = errors;
    errorRate14d = occurrences >= 1 ? static_cast<double>(errors) / static_cast<double>(occurrences) : 0.0;
}

int resultColumnIndex(const Statement& row, std::string_view name) {
    for (int i = 0; i < row.columnCount(); ++i) {
        if (row.columnName(i) == name) return i;
    }
    throw std::out_of_range("result row has no column " + std::string(name));
}

namespace {

// NULL gives none; an integer or real gives its value; text or blob is a decoding error.
std::optional<double> optionalReal(const Statement& row, std::string_view name) {
    const int index = resultColumnIndex(row, name);
    switch (row.columnType(index)) {
        case Statement::ValueType::null:
            return std::nullopt;
        case Statement::ValueType::integer:
        case Statement::ValueType::real:
            return row.columnDouble(index);
        default:
            throw std::invalid_argument("column " + std::string(name) + " is not a number");
    }
}

std::optional<std::int64_t> optionalInteger(const Statement& row, std::string_view name) {
    const int index = resultColumnIndex(row, name);
    switch (row.columnType(index)) {
        case Statement::ValueType::null:
            return std::nullopt;
        case Statement::ValueType::integer:
            return row.columnInt64(index);
        case Statement::ValueType::real:
            return static_cast<std::int64_t>(row.columnDouble(index));
        default:
            throw std::invalid_argument("column " + std::string(name) + " is not an integer");
    }
}

std::optional<std::string> optionalText(const Statement& row, std::string_view name) {
    const int index = resultColumnIndex(row, name);
    if (row.columnType(index) == Statement::ValueType::null) return std::nullopt;
    if (row.columnType(index) != Statement::ValueType::text) {
        throw std::invalid_argument("column " + std::string(name) + " is not a text");
    }
    return row.columnText(index);
}

}  // namespace

MasteryEntity MasteryEntity::fromWordMasteryRow(const Statement& row) {
    MasteryEntity entity;
    entity.target = {optionalText(row, "word").value_or(""), MasteryTarget::EntityType::word};
    entity.masteryScore = optionalReal(row, "mastery_score").value_or(0) / 100.0;
    entity.recentMastery = optionalReal(row, "recent_mastery").value_or(0) / 100.0;
    entity.frequencyWeightNorm = optionalReal(row, "frequency_weight_norm").value_or(0);
    entity.transferGapValue = optionalReal(row, "transfer_gap_value").value_or(0);
    entity.spacingIntervalIndex = optionalInteger(row, "spacing_interval_index").value_or(0);
    entity.nextSpacingDueMs = optionalInteger(row, "next_spacing_due_ms");
    entity.totalObservations = optionalInteger(row, "total_observations").value_or(0);
    entity.lastObservationMs = optionalInteger(row, "last_observation_ms").value_or(0);
    entity.graduatedAtMs = optionalInteger(row, "graduated_at_ms");
    entity.drillAttemptCount = optionalInteger(row, "drill_attempt_count").value_or(0);
    entity.passiveObservationCount = optionalInteger(row, "passive_observation_count").value_or(0);
    entity.firstObservedMs = optionalInteger(row, "first_observed_ms").value_or(0);
    entity.setWindowCounts(optionalInteger(row, "occurrences_14d").value_or(0),
                           optionalInteger(row, "errors_14d").value_or(0));
    return entity;
}

int insightTypeRawFromStoredName(std::string_view text) {
    for (InsightType type : kAllInsightTypes) {
        if (storedName(type) == text) return rawValue(type);
    }
    return 0;
}

namespace {

bool hasFactsColumn(const Statement& row) {
    for (int i = 0; i < row.columnCount(); ++i) {
        if (row.columnName(i) == "facts_json") return true;
    }
    return false;
}

}  // namespace

InsightObservationRow InsightObservationRow::fromRow(const Statement& row) {
    InsightObservationRow result;
    result.id = row.columnInt64(resultColumnIndex(row, "id"));
    result.timestampMs = row.columnInt64(resultColumnIndex(row, "timestamp"));
    result.insightTypeRaw = insightTypeRawFromStoredName(optionalText(row, "insight_type").value_or(""));
    result.attributionTarget = optionalText(row, "attribution_target");
    result.signalAtObservation = optionalReal(row, "signal").value_or(0.0);
    result.sessionNumber = optionalInteger(row, "session_id").value_or(0);
    if (hasFactsColumn(row)) result.factsJson = optionalText(row, "facts_json").value_or("");
    return result;
}

}  // namespace tarnwick
