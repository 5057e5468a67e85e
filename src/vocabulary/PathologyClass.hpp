#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarnwick {

// The motor pathology of a key, key pair or key triple. Stored and exchanged
// by its raw text; NULL in a pathology_class column means "not looked at yet",
// `unclassified` means looked at and nothing applies.
enum class PathologyClass { sfb, geminate, lsb, scissor, shiftChord, rollover, sfs, redirect, unclassified };

// The raw texts, in case order.
inline constexpr std::array<std::string_view, 9> kPathologyClassRawValues{
    "sfb", "geminate", "lsb", "scissor", "shift_chord", "rollover", "sfs", "redirect", "unclassified"};

inline constexpr std::array<PathologyClass, 9> kAllPathologyClasses{
    PathologyClass::sfb,        PathologyClass::geminate, PathologyClass::lsb,
    PathologyClass::scissor,    PathologyClass::shiftChord, PathologyClass::rollover,
    PathologyClass::sfs,        PathologyClass::redirect, PathologyClass::unclassified};

constexpr std::string_view rawValue(PathologyClass pathology) {
    return kPathologyClassRawValues[static_cast<std::size_t>(pathology)];
}

// Exact, case-sensitive: any other text (stale values of old rows among them) gives none.
constexpr std::optional<PathologyClass> pathologyClassFromRawValue(std::string_view text) {
    for (std::size_t i = 0; i < kPathologyClassRawValues.size(); ++i) {
        if (kPathologyClassRawValues[i] == text) return static_cast<PathologyClass>(i);
    }
    return std::nullopt;
}

// A JSON string that names no pathology class (data corrupted).
class PathologyClassDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline void to_json(nlohmann::json& json, PathologyClass pathology) { json = std::string(rawValue(pathology)); }

// Throws `PathologyClassDecodingError` for a string that names no case, and
// nlohmann's type error for a value that is not a string.
inline void from_json(const nlohmann::json& json, PathologyClass& pathology) {
    const auto& text = json.get_ref<const std::string&>();
    const auto found = pathologyClassFromRawValue(text);
    if (!found) throw PathologyClassDecodingError("Cannot initialize PathologyClass from invalid String value " + text);
    pathology = *found;
}

}  // namespace tarnwick
