#include "platform/linux/X11KeyCodeTable.hpp"

#include <array>

#include "platform/VirtualKeyCode.hpp"

namespace tarnwick {
namespace {

namespace K = VirtualKeyCode;

constexpr X11KeyCodeRow kRows[] = {
    {9, K::escape, "ESC", false},
    {10, K::digit1, "AE01", false},
    {11, K::digit2, "AE02", false},
    {12, K::digit3, "AE03", false},
    {13, K::digit4, "AE04", false},
    {14, K::digit5, "AE05", false},
    {15, K::digit6, "AE06", false},
    {16, K::digit7, "AE07", false},
    {17, K::digit8, "AE08", false},
    {18, K::digit9, "AE09", false},
    {19, K::digit0, "AE10", false},
    {20, K::minus, "AE11", false},
    {21, K::equal, "AE12", false},
    {22, K::backspace, "BKSP", false},
    {23, K::tab, "TAB", false},
    {24, K::q, "AD01", false},
    {25, K::w, "AD02", false},
    {26, K::e, "AD03", false},
    {27, K::r, "AD04", false},
    {28, K::t, "AD05", false},
    {29, K::y, "AD06", false},
    {30, K::u, "AD07", false},
    {31, K::i, "AD08", false},
    {32, K::o, "AD09", false},
    {33, K::p, "AD10", false},
    {34, K::leftBracket, "AD11", false},
    {35, K::rightBracket, "AD12", false},
    {36, K::returnKey, "RTRN", false},
    {37, K::control, "LCTL", false},
    {38, K::a, "AC01", false},
    {39, K::s, "AC02", false},
    {40, K::d, "AC03", false},
    {41, K::f, "AC04", false},
    {42, K::g, "AC05", false},
    {43, K::h, "AC06", false},
    {44, K::j, "AC07", false},
    {45, K::k, "AC08", false},
    {46, K::l, "AC09", false},
    {47, K::semicolon, "AC10", false},
    {48, K::quote, "AC11", false},
    {49, K::grave, "TLDE", false},
    {50, K::shift, "LFSH", false},
    {51, K::backslash, "BKSL", false},
    {52, K::z, "AB01", false},
    {53, K::x, "AB02", false},
    {54, K::c, "AB03", false},
    {55, K::v, "AB04", false},
    {56, K::b, "AB05", false},
    {57, K::n, "AB06", false},
    {58, K::m, "AB07", false},
    {59, K::comma, "AB08", false},
    {60, K::period, "AB09", false},
    {61, K::slash, "AB10", false},
    {62, K::rightShift, "RTSH", false},
    {63, K::keypadMultiply, "KPMU", false},
    {64, K::option, "LALT", false},
    {65, K::space, "SPCE", false},
    {66, K::capsLock, "CAPS", false},
    {67, K::f1, "FK01", false},
    {68, K::f2, "FK02", false},
    {69, K::f3, "FK03", false},
    {70, K::f4, "FK04", false},
    {71, K::f5, "FK05", false},
    {72, K::f6, "FK06", false},
    {73, K::f7, "FK07", false},
    {74, K::f8, "FK08", false},
    {75, K::f9, "FK09", false},
    {76, K::f10, "FK10", false},
    {77, K::keypadClear, "NMLK", false},
    {78, K::f14, "SCLK", true},
    {79, K::keypad7, "KP7", false},
    {80, K::keypad8, "KP8", false},
    {81, K::keypad9, "KP9", false},
    {82, K::keypadMinus, "KPSU", false},
    {83, K::keypad4, "KP4", false},
    {84, K::keypad5, "KP5", false},
    {85, K::keypad6, "KP6", false},
    {86, K::keypadPlus, "KPAD", false},
    {87, K::keypad1, "KP1", false},
    {88, K::keypad2, "KP2", false},
    {89, K::keypad3, "KP3", false},
    {90, K::keypad0, "KP0", false},
    {91, K::keypadDecimal, "KPDL", false},
    {94, K::isoSection, "LSGT", false},
    {95, K::f11, "FK11", false},
    {96, K::f12, "FK12", false},
    {97, K::jisUnderscore, "AB11", false},
    {100, K::jisKana, "HENK", false},
    {102, K::jisEisu, "MUHE", false},
    {104, K::keypadEnter, "KPEN", false},
    {105, K::rightControl, "RCTL", false},
    {106, K::keypadDivide, "KPDV", false},
    {107, K::f13, "PRSC", true},
    {108, K::rightOption, "RALT", false},
    {110, K::home, "HOME", false},
    {111, K::upArrow, "UP", false},
    {112, K::pageUp, "PGUP", false},
    {113, K::leftArrow, "LEFT", false},
    {114, K::rightArrow, "RGHT", false},
    {115, K::end, "END", false},
    {116, K::downArrow, "DOWN", false},
    {117, K::pageDown, "PGDN", false},
    {118, K::help, "INS", false},
    {119, K::forwardDelete, "DELE", false},
    {121, K::mute, "MUTE", false},
    {122, K::volumeDown, "VOL-", false},
    {123, K::volumeUp, "VOL+", false},
    {125, K::keypadEquals, "KPEQ", false},
    {127, K::f15, "PAUS", true},
    {129, K::jisKeypadComma, "I129", false},
    {130, K::jisKana, "HNGL", true},
    {131, K::jisEisu, "HJCV", true},
    {132, K::jisYen, "AE13", false},
    {133, K::command, "LWIN", false},
    {134, K::rightCommand, "RWIN", false},
    {135, K::contextMenu, "COMP", false},
    {146, K::help, "HELP", true},
    {191, K::f13, "FK13", false},
    {192, K::f14, "FK14", false},
    {193, K::f15, "FK15", false},
    {194, K::f16, "FK16", false},
    {195, K::f17, "FK17", false},
    {196, K::f18, "FK18", false},
    {197, K::f19, "FK19", false},
    {198, K::f20, "FK20", false},
};

struct Lookup {
    std::array<std::uint16_t, 256> forward{};
    std::array<std::int16_t, 256> backward{};  // engine codes stay below 256
    Lookup() {
        forward.fill(K::unmapped);
        backward.fill(-1);
        for (const auto& row : kRows) {
            forward[row.xKeyCode] = row.keyCode;
            if (!row.alias && row.keyCode < backward.size()) backward[row.keyCode] = row.xKeyCode;
        }
    }
};

const Lookup& lookup() {
    static const Lookup table;
    return table;
}

}  // namespace

std::span<const X11KeyCodeRow> X11KeyCodeTable::rows() { return kRows; }

std::uint16_t X11KeyCodeTable::keyCodeForXKeyCode(std::uint32_t xKeyCode) {
    return xKeyCode < 256 ? lookup().forward[xKeyCode] : K::unmapped;
}

std::optional<std::uint32_t> X11KeyCodeTable::xKeyCodeForKeyCode(std::uint16_t keyCode) {
    if (keyCode >= 256 || lookup().backward[keyCode] < 0) return std::nullopt;
    return static_cast<std::uint32_t>(lookup().backward[keyCode]);
}

bool X11KeyCodeTable::isNumericPadKey(std::uint16_t keyCode) {
    switch (keyCode) {
    case K::keypadDecimal: case K::keypadMultiply: case K::keypadPlus: case K::keypadClear:
    case K::keypadDivide: case K::keypadEnter: case K::keypadMinus: case K::keypadEquals:
    case K::keypad0: case K::keypad1: case K::keypad2: case K::keypad3: case K::keypad4:
    case K::keypad5: case K::keypad6: case K::keypad7: case K::keypad8: case K::keypad9:
    case K::jisKeypadComma: case K::leftArrow: case K::rightArrow: case K::downArrow: case K::upArrow:
        return true;
    default:
        return false;
    }
}

}  // namespace tarnwick
