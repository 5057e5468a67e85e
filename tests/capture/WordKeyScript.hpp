#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/KeystrokeEvent.hpp"
#include "capture/WordResult.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::test {

// Key events from a short script, one character per key, with these marks:
// ⌫ backspace, ⏎ Return, ⇥ Tab, ← → arrows, ⇧ (Shift on the next key), ⌘
// (Command on the next key). Key-downs are `stepMs` apart from `startMs`.
inline std::vector<KeystrokeEvent> keyScript(const std::string& script, double stepMs = 100.0, double startMs = 1000.0,
                                             const std::string& inputSource = "com.apple.keylayout.US") {
    std::vector<KeystrokeEvent> events;
    std::uint64_t flags = 0;
    double at = startMs;
    for (const std::string& c : text::characters(script)) {
        if (c == "⇧") {
            flags |= EventFlags::shift;
            continue;
        }
        if (c == "⌘") {
            flags |= EventFlags::command;
            continue;
        }
        KeystrokeEvent event;
        event.timestamp = static_cast<std::uint64_t>(at * 1e6);
        event.flags = flags;
        event.inputSourceID = inputSource;
        event.appBundleId = "org.example.editor";
        if (c == "⌫") {
            event.keycode = VirtualKeyCode::backspace;
            event.character = "\x7f";
        } else if (c == "⏎") {
            event.keycode = VirtualKeyCode::returnKey;
        } else if (c == "⇥") {
            event.keycode = VirtualKeyCode::tab;
            event.character = "\t";
        } else if (c == "←") {
            event.keycode = VirtualKeyCode::leftArrow;
        } else if (c == "→") {
            event.keycode = VirtualKeyCode::rightArrow;
        } else {
            event.keycode = c == " " ? VirtualKeyCode::space : c == "z" ? VirtualKeyCode::z : VirtualKeyCode::a;
            event.character = c;
        }
        events.push_back(event);
        flags = 0;
        at += stepMs;
    }
    return events;
}

inline std::string joined(const std::vector<std::string>& characters) {
    std::string out;
    for (const auto& c : characters) out += c;
    return out;
}

// "committed hello", "corrected helo→hello", "abandoned ab→", "edit".
inline std::string describe(const WordResult& result) {
    switch (result.kind) {
    case WordResult::Kind::committed:
        return "committed " + joined(result.attempt->currentBuffer);
    case WordResult::Kind::corrected:
        return "corrected " + joined(result.attempt->originalBuffer) + "→" + joined(result.attempt->currentBuffer);
    case WordResult::Kind::abandoned:
        return "abandoned " + joined(result.attempt->originalBuffer) + "→" + joined(result.attempt->currentBuffer);
    case WordResult::Kind::intentionalEdit:
        return "edit";
    }
    return "?";
}

}  // namespace tarnwick::test
