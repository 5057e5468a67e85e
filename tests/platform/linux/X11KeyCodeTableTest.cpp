#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/X11KeyCodeTable.hpp"

namespace tarnwick {
namespace {

namespace K = VirtualKeyCode;

// Every key by its XKB name, with the engine code it must carry.
const std::map<std::string, std::uint16_t> kExpected = {
    {"ESC", K::escape}, {"AE01", K::digit1}, {"AE02", K::digit2}, {"AE03", K::digit3}, {"AE04", K::digit4},
    {"AE05", K::digit5}, {"AE06", K::digit6}, {"AE07", K::digit7}, {"AE08", K::digit8}, {"AE09", K::digit9},
    {"AE10", K::digit0}, {"AE11", K::minus}, {"AE12", K::equal}, {"BKSP", K::backspace}, {"TAB", K::tab},
    {"AD01", K::q}, {"AD02", K::w}, {"AD03", K::e}, {"AD04", K::r}, {"AD05", K::t}, {"AD06", K::y},
    {"AD07", K::u}, {"AD08", K::i}, {"AD09", K::o}, {"AD10", K::p}, {"AD11", K::leftBracket},
    {"AD12", K::rightBracket}, {"RTRN", K::returnKey}, {"LCTL", K::control}, {"AC01", K::a}, {"AC02", K::s},
    {"AC03", K::d}, {"AC04", K::f}, {"AC05", K::g}, {"AC06", K::h}, {"AC07", K::j}, {"AC08", K::k},
    {"AC09", K::l}, {"AC10", K::semicolon}, {"AC11", K::quote}, {"TLDE", K::grave}, {"LFSH", K::shift},
    {"BKSL", K::backslash}, {"AB01", K::z}, {"AB02", K::x}, {"AB03", K::c}, {"AB04", K::v}, {"AB05", K::b},
    {"AB06", K::n}, {"AB07", K::m}, {"AB08", K::comma}, {"AB09", K::period}, {"AB10", K::slash},
    {"RTSH", K::rightShift}, {"KPMU", K::keypadMultiply}, {"LALT", K::option}, {"SPCE", K::space},
    {"CAPS", K::capsLock}, {"FK01", K::f1}, {"FK02", K::f2}, {"FK03", K::f3}, {"FK04", K::f4}, {"FK05", K::f5},
    {"FK06", K::f6}, {"FK07", K::f7}, {"FK08", K::f8}, {"FK09", K::f9}, {"FK10", K::f10},
    {"NMLK", K::keypadClear}, {"SCLK", K::f14}, {"KP7", K::keypad7}, {"KP8", K::keypad8}, {"KP9", K::keypad9},
    {"KPSU", K::keypadMinus}, {"KP4", K::keypad4}, {"KP5", K::keypad5}, {"KP6", K::keypad6},
    {"KPAD", K::keypadPlus}, {"KP1", K::keypad1}, {"KP2", K::keypad2}, {"KP3", K::keypad3},
    {"KP0", K::keypad0}, {"KPDL", K::keypadDecimal}, {"LSGT", K::isoSection}, {"FK11", K::f11},
    {"FK12", K::f12}, {"AB11", K::jisUnderscore}, {"HENK", K::jisKana}, {"MUHE", K::jisEisu},
    {"KPEN", K::keypadEnter}, {"RCTL", K::rightControl}, {"KPDV", K::keypadDivide}, {"PRSC", K::f13},
    {"RALT", K::rightOption}, {"HOME", K::home}, {"UP", K::upArrow}, {"PGUP", K::pageUp},
    {"LEFT", K::leftArrow}, {"RGHT", K::rightArrow}, {"END", K::end}, {"DOWN", K::downArrow},
    {"PGDN", K::pageDown}, {"INS", K::help}, {"DELE", K::forwardDelete}, {"MUTE", K::mute},
    {"VOL-", K::volumeDown}, {"VOL+", K::volumeUp}, {"KPEQ", K::keypadEquals}, {"PAUS", K::f15},
    {"I129", K::jisKeypadComma}, {"HNGL", K::jisKana}, {"HJCV", K::jisEisu}, {"AE13", K::jisYen},
    {"LWIN", K::command}, {"RWIN", K::rightCommand}, {"COMP", K::contextMenu}, {"HELP", K::help},
    {"FK13", K::f13}, {"FK14", K::f14}, {"FK15", K::f15}, {"FK16", K::f16}, {"FK17", K::f17},
    {"FK18", K::f18}, {"FK19", K::f19}, {"FK20", K::f20},
};

// The X server's own key numbering, read from the XKB data the desktop uses.
std::map<std::string, int> evdevKeyCodes() {
    std::map<std::string, int> codes;
    std::ifstream file("/usr/share/X11/xkb/keycodes/evdev");
    const std::regex line(R"(^\s*<([^>]+)>\s*=\s*(\d+)\s*;)");
    std::string text;
    std::smatch match;
    while (std::getline(file, text)) {
        if (std::regex_search(text, match, line)) codes.emplace(match[1].str(), std::stoi(match[2].str()));
    }
    return codes;
}

TEST(X11KeyCodeTable, EveryRowIsTheNamedKeyWithItsEngineCode) {
    const auto evdev = evdevKeyCodes();
    ASSERT_FALSE(evdev.empty()) << "xkb-data is not installed";
    std::set<std::string> seen;
    for (const auto& row : X11KeyCodeTable::rows()) {
        const std::string name(row.name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        ASSERT_TRUE(evdev.contains(name));
        EXPECT_EQ(evdev.at(name), row.xKeyCode) << "X key code of the key";
        ASSERT_TRUE(kExpected.contains(name));
        EXPECT_EQ(kExpected.at(name), row.keyCode);
        EXPECT_EQ(X11KeyCodeTable::keyCodeForXKeyCode(row.xKeyCode), row.keyCode);
        if (!row.alias) {
            EXPECT_EQ(X11KeyCodeTable::xKeyCodeForKeyCode(row.keyCode), row.xKeyCode);
        }
    }
    EXPECT_EQ(seen.size(), kExpected.size()) << "a key of the expected table has no row";
}

TEST(X11KeyCodeTable, EveryEngineKeyIsReachableBackwards) {
    std::set<std::uint16_t> codes;
    for (const auto& row : X11KeyCodeTable::rows()) codes.insert(row.keyCode);
    for (auto code : codes) EXPECT_TRUE(X11KeyCodeTable::xKeyCodeForKeyCode(code).has_value()) << code;
}

TEST(X11KeyCodeTable, KeysWithoutARowAreUnmapped) {
    for (std::uint32_t x : {0u, 8u, 92u, 120u, 255u, 256u, 472u}) {
        EXPECT_EQ(X11KeyCodeTable::keyCodeForXKeyCode(x), K::unmapped) << x;
    }
    EXPECT_FALSE(X11KeyCodeTable::xKeyCodeForKeyCode(K::unmapped));
    EXPECT_FALSE(X11KeyCodeTable::xKeyCodeForKeyCode(0x34));
}

TEST(X11KeyCodeTable, KeypadAndArrowsCarryTheNumericPadFlag) {
    EXPECT_TRUE(X11KeyCodeTable::isNumericPadKey(K::keypadEnter));
    EXPECT_TRUE(X11KeyCodeTable::isNumericPadKey(K::keypad5));
    EXPECT_TRUE(X11KeyCodeTable::isNumericPadKey(K::leftArrow));
    EXPECT_FALSE(X11KeyCodeTable::isNumericPadKey(K::returnKey));
    EXPECT_FALSE(X11KeyCodeTable::isNumericPadKey(K::digit5));
}

}  // namespace
}  // namespace tarnwick
