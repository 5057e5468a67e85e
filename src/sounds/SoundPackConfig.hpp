#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A "config.json" that does not describe a sound pack, with the reason.
class SoundPackConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The decoded "config.json" of a sound pack: what the pack is called and which
// sample files each sound name plays. Every key is required and must have its
// JSON type; other keys are ignored.
struct SoundPackConfig {
    struct Metadata {
        std::string name;
        std::string brand;
        std::string author;
        bool supportsKeyUp = false;
        std::string category;
        bool operator==(const Metadata&) const = default;
    };
    struct License {
        std::string type;
        std::string url;
        bool operator==(const License&) const = default;
    };
    // Sample file names relative to the pack folder; either list may be empty.
    struct KeySound {
        std::vector<std::string> down;
        std::vector<std::string> up;
        bool operator==(const KeySound&) const = default;
    };

    Metadata metadata;
    License license;
    std::map<std::string, KeySound> sounds;  // by sound name: "default", "space", ...

    bool operator==(const SoundPackConfig&) const = default;

    // Throws `SoundPackConfigError` for text that is not JSON, a missing key or
    // a value of the wrong type.
    static SoundPackConfig decode(std::string_view json);
};

}  // namespace tarnwick
