#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "models/records/RecordMapping.hpp"

namespace tarnwick {

// The key-by-key sequence of one stored word, kept for the replay view.
struct KeystrokeReplay {
    std::optional<std::int64_t> id;
    std::int64_t wordEventId = 0;
    std::string keystrokeSequence;  // JSON, as the capture pipeline wrote it
    std::optional<std::string> hesitationPoints;
};

template <>
struct RecordTable<KeystrokeReplay> {
    static constexpr std::string_view name = "keystroke_replay";
    static constexpr bool assignsRowId = true;
    static constexpr std::array<std::string_view, 1> primaryKey{"id"};
    static constexpr auto fields = std::make_tuple(
        TARNWICK_FIELD(KeystrokeReplay, id), TARNWICK_FIELD(KeystrokeReplay, wordEventId),
        TARNWICK_FIELD(KeystrokeReplay, keystrokeSequence), TARNWICK_FIELD(KeystrokeReplay, hesitationPoints));
};

}  // namespace tarnwick
