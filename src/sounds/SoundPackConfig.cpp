#include "sounds/SoundPackConfig.hpp"

#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

using nlohmann::json;

const json& requireKey(const json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end()) throw SoundPackConfigError("missing key \"" + where + key + "\"");
    return *found;
}

const json& requireObject(const json& object, const char* key, const std::string& where) {
    const json& value = requireKey(object, key, where);
    if (!value.is_object()) throw SoundPackConfigError("\"" + where + key + "\" is not an object");
    return value;
}

std::string requireString(const json& object, const char* key, const std::string& where) {
    const json& value = requireKey(object, key, where);
    if (!value.is_string()) throw SoundPackConfigError("\"" + where + key + "\" is not a string");
    return value.get<std::string>();
}

bool requireBool(const json& object, const char* key, const std::string& where) {
    const json& value = requireKey(object, key, where);
    if (!value.is_boolean()) throw SoundPackConfigError("\"" + where + key + "\" is not a boolean");
    return value.get<bool>();
}

std::vector<std::string> requireStrings(const json& object, const char* key, const std::string& where) {
    const json& value = requireKey(object, key, where);
    if (!value.is_array()) throw SoundPackConfigError("\"" + where + key + "\" is not an array");
    std::vector<std::string> names;
    names.reserve(value.size());
    for (const json& element : value) {
        if (!element.is_string()) throw SoundPackConfigError("\"" + where + key + "\" holds a value that is not a string");
        names.push_back(element.get<std::string>());
    }
    return names;
}

}  // namespace

SoundPackConfig SoundPackConfig::decode(std::string_view text) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& error) {
        throw SoundPackConfigError(std::string("not JSON: ") + error.what());
    }
    if (!root.is_object()) throw SoundPackConfigError("the file is not a JSON object");

    SoundPackConfig config;
    const json& metadata = requireObject(root, "metadata", "");
    config.metadata.name = requireString(metadata, "name", "metadata.");
    config.metadata.brand = requireString(metadata, "brand", "metadata.");
    config.metadata.author = requireString(metadata, "author", "metadata.");
    config.metadata.supportsKeyUp = requireBool(metadata, "supportsKeyUp", "metadata.");
    config.metadata.category = requireString(metadata, "category", "metadata.");

    const json& license = requireObject(root, "license", "");
    config.license.type = requireString(license, "type", "license.");
    config.license.url = requireString(license, "url", "license.");

    const json& sounds = requireObject(root, "sounds", "");
    for (const auto& [name, entry] : sounds.items()) {
        const std::string where = "sounds." + name + ".";
        if (!entry.is_object()) throw SoundPackConfigError("\"sounds." + name + "\" is not an object");
        config.sounds[name] = {requireStrings(entry, "down", where), requireStrings(entry, "up", where)};
    }
    return config;
}

}  // namespace tarnwick
