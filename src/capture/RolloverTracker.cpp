#include "capture/RolloverTracker.hpp"

#include "platform/VirtualKeyCode.hpp"

namespace tarnwick {
namespace {

bool isIgnoredKey(std::uint16_t keycode) { return keycode >= 54 && keycode <= 63; }  // modifier keys

bool isBreakingKey(std::uint16_t keycode) {
    return keycode == VirtualKeyCode::returnKey || keycode == VirtualKeyCode::tab || keycode == VirtualKeyCode::space ||
           keycode == VirtualKeyCode::keypadEnter;
}

constexpr std::uint64_t kChordFlags = EventFlags::control | EventFlags::option | EventFlags::command;  // 0x1C0000

}  // namespace

void RolloverTracker::recordKeyDown(std::uint16_t keycode, std::uint64_t flags, std::uint64_t timestamp) {
    if (isIgnoredKey(keycode)) return;
    if (flags & kChordFlags) return;
    if (isBreakingKey(keycode)) {
        clearKeyTimes();
        return;
    }
    ++totalBigramCount;
    if (lastKeyDownTicks && !lastKeyUpTicks) {
        const std::uint64_t delta = timestamp > *lastKeyDownTicks ? timestamp - *lastKeyDownTicks : 0;
        const double gapMs = static_cast<double>(delta) / ticksPerMillisecond;
        if (gapMs <= kRolloverMaxGapMs) ++rolloverCount;
    }
    lastKeyDownTicks = timestamp;
    lastKeyUpTicks.reset();
    lastDownKeycode = keycode;
}

void RolloverTracker::recordKeyUp(std::uint16_t keycode, std::uint64_t timestamp) {
    if (isIgnoredKey(keycode)) return;
    if (lastDownKeycode && *lastDownKeycode == keycode) lastKeyUpTicks = timestamp;
}

void RolloverTracker::observeCharacter(std::string_view character) {
    if (character == " " || character == "\n" || character == "\r" || character == "\t") clearKeyTimes();
}

void RolloverTracker::clearKeyTimes() {
    lastKeyDownTicks.reset();
    lastKeyUpTicks.reset();
    lastDownKeycode.reset();
}

void RolloverTracker::reset() {
    clearKeyTimes();
    totalBigramCount = 0;
    rolloverCount = 0;
}

}  // namespace tarnwick
