#pragma once

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tarnwick {

// Identifies one word attempt: a random UUID in lower-case canonical text.
// Coded as {"rawValue": "..."}.
struct AttemptID {
    std::string rawValue;

    static AttemptID make();

    bool operator==(const AttemptID&) const = default;
};

void to_json(nlohmann::json& json, const AttemptID& id);
void from_json(const nlohmann::json& json, AttemptID& id);

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::AttemptID> {
    std::size_t operator()(const tarnwick::AttemptID& id) const noexcept {
        return std::hash<std::string>()(id.rawValue);
    }
};
