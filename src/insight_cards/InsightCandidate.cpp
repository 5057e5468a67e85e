#include "insight_cards/InsightCandidate.hpp"

#include <functional>

namespace tarnwick {

std::size_t hashValue(const AttributionTarget& target) {
    const std::size_t valueHash = std::hash<std::string>{}(target.value);
    const std::size_t typeHash = std::hash<std::string_view>{}(rawValue(target.type));
    return valueHash ^ (typeHash + 0x9e3779b97f4a7c15ULL + (valueHash << 6) + (valueHash >> 2));
}

std::string encodeAttributionTargetJSON(const AttributionTarget& target) {
    nlohmann::ordered_json json;
    json["value"] = target.value;
    json["type"] = std::string(rawValue(target.type));
    return json.dump();
}

AttributionTarget attributionTargetFromJSON(const nlohmann::json& json) {
    if (!json.is_object()) throw InsightDecodingError("AttributionTarget is not an object");
    const auto value = json.find("value");
    const auto type = json.find("type");
    if (value == json.end() || type == json.end()) throw InsightDecodingError("AttributionTarget lacks a key");
    if (!value->is_string() || !type->is_string()) throw InsightDecodingError("AttributionTarget key of wrong type");
    const auto entityType = masteryTargetEntityTypeFromRawValue(type->get_ref<const std::string&>());
    if (!entityType) throw InsightDecodingError("AttributionTarget type is unknown");
    return {value->get<std::string>(), *entityType};
}

AttributionTarget decodeAttributionTargetJSON(std::string_view json) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded()) throw InsightDecodingError("AttributionTarget is not JSON");
    return attributionTargetFromJSON(parsed);
}

}  // namespace tarnwick
