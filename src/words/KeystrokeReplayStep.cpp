#include "words/KeystrokeReplayStep.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

using Json = nlohmann::json;

// Reads an unsigned 64-bit field without passing through a double, so large
// stamps stay exact.
std::optional<std::uint64_t> unsignedField(const Json& element, const char* name) {
    const auto it = element.find(name);
    if (it == element.end()) return std::nullopt;
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value < 0) return std::nullopt;
        return static_cast<std::uint64_t>(value);
    }
    return std::nullopt;
}

std::optional<std::string> stringField(const Json& element, const char* name) {
    const auto it = element.find(name);
    if (it == element.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::vector<KeystrokeReplayStep>> parseCurrent(const Json& array) {
    std::vector<KeystrokeReplayStep> steps;
    steps.reserve(array.size());
    for (const auto& element : array) {
        if (!element.is_object()) return std::nullopt;
        auto key = stringField(element, "key");
        const auto ts = unsignedField(element, "ts");
        const auto bs = element.find("bs");
        if (!key || !ts || bs == element.end() || !bs->is_boolean()) return std::nullopt;
        // The capture pipeline stamps presses in monotonic nanoseconds.
        steps.push_back({std::move(*key), *ts / KeystrokeReplayStep::kNanosecondsPerMillisecond, bs->get<bool>(), false});
    }
    return steps;
}

std::optional<std::vector<KeystrokeReplayStep>> parseLegacy(const Json& array) {
    std::vector<KeystrokeReplayStep> steps;
    steps.reserve(array.size());
    for (const auto& element : array) {
        if (!element.is_object()) return std::nullopt;
        auto key = stringField(element, "key");
        const auto timestamp = unsignedField(element, "timestamp");
        if (!key || !timestamp) return std::nullopt;
        if (const auto keycode = element.find("keycode"); keycode != element.end() && !keycode->is_number_integer()) {
            return std::nullopt;
        }
        steps.push_back({std::move(*key), *timestamp, false, false});
    }
    return steps;
}

}  // namespace

std::vector<KeystrokeReplayStep> KeystrokeReplayStep::parse(std::string_view sequence) {
    const Json document = Json::parse(sequence.begin(), sequence.end(), nullptr, false);
    if (document.is_discarded() || !document.is_array()) return {};
    if (auto steps = parseCurrent(document)) return std::move(*steps);
    if (auto steps = parseLegacy(document)) return std::move(*steps);
    return {};
}

std::vector<KeystrokeReplayStep> KeystrokeReplayStep::fromDrillKeystrokes(const std::vector<DrillKeystroke>& keystrokes,
                                                                        const std::set<std::string>& highlighting) {
    std::vector<KeystrokeReplayStep> steps;
    for (std::size_t i = 0; i < keystrokes.size(); ++i) {
        const auto& keystroke = keystrokes[i];
        const double ms = keystroke.timestamp * 1000;
        std::uint64_t tsMs = 0;
        if (std::isfinite(ms) && ms > 0) {
            tsMs = ms >= 18446744073709549568.0 ? std::numeric_limits<std::uint64_t>::max()
                                                : static_cast<std::uint64_t>(ms);
        }
        if (i > 0 && keystroke.expectedIndex == keystrokes[i - 1].expectedIndex) {
            steps.push_back({"", tsMs, true, false});
        }
        const auto lower = text::lowercased(keystroke.typedCharacter);
        const auto chars = text::characters(lower);
        const bool highlighted = !chars.empty() && highlighting.contains(chars.front());
        steps.push_back({keystroke.typedCharacter, tsMs, false, highlighted});
    }
    return steps;
}

}  // namespace tarnwick
