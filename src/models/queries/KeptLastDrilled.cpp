#include "models/queries/KeptLastDrilled.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"

namespace tarnwick::kept_last_drilled {

using json = nlohmann::json;

std::string key(const std::string& inputSourceId) { return std::string(kKeyPrefix) + inputSourceId; }

std::string encode(const Record& record) {
    return json{{"token", record.token}, {"throughId", record.throughId}, {"drilled", record.drilled}}.dump();
}

std::optional<Record> decode(const std::string& text) {
    try {
        const auto parsed = json::parse(text);
        if (!parsed.is_object()) return std::nullopt;
        Record record;
        record.token = parsed.at("token").get<std::string>();
        record.throughId = parsed.at("throughId").get<std::int64_t>();
        record.drilled = parsed.at("drilled").get<std::map<std::string, std::int64_t>>();
        return record;
    } catch (const std::exception& error) {
        logCaughtError("kept_last_drilled.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace tarnwick::kept_last_drilled
