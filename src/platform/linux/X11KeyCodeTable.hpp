#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tarnwick {

// X key codes (Linux evdev codes + 8) to the engine's key codes, by physical
// position. Alt sits where the option key sits and Super where the command key
// sits; PC-only keys take the engine code of the key in their place (Insert is
// Help, Num Lock is keypad Clear, Print/Scroll Lock/Pause are F13-F15).
struct X11KeyCodeRow {
    std::uint8_t xKeyCode;
    std::uint16_t keyCode;
    std::string_view name;  // the XKB key name, for tests and diagnostics
    bool alias;             // a second X key for the same engine key: not used backwards
};

namespace X11KeyCodeTable {

std::span<const X11KeyCodeRow> rows();
// VirtualKeyCode::unmapped for a key without an engine code.
std::uint16_t keyCodeForXKeyCode(std::uint32_t xKeyCode);
std::optional<std::uint32_t> xKeyCodeForKeyCode(std::uint16_t keyCode);
// Keypad keys and arrows carry the numeric-pad flag.
bool isNumericPadKey(std::uint16_t keyCode);

}  // namespace X11KeyCodeTable
}  // namespace tarnwick
