#include "capture/AttemptID.hpp"

#include <nlohmann/json.hpp>

#include "shared/UUID.hpp"

namespace tarnwick {

AttemptID AttemptID::make() { return AttemptID{UUID::random().lowercasedString()}; }

void to_json(nlohmann::json& json, const AttemptID& id) { json = nlohmann::json{{"rawValue", id.rawValue}}; }

void from_json(const nlohmann::json& json, AttemptID& id) { json.at("rawValue").get_to(id.rawValue); }

}  // namespace tarnwick
