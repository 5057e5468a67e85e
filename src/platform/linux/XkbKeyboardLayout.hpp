#pragma once

#include <xkbcommon/xkbcommon.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/KeyboardLayout.hpp"

namespace tarnwick {

// One group of an XKB keymap. The keymap is immutable and shared; every
// translation uses a state of its own, so any thread may translate. Each
// key's translation under some modifiers is worked out once: a keymap state
// costs tens of microseconds, and the key caps and typed words ask again.
class XkbKeyboardLayout final : public KeyboardLayout {
public:
    XkbKeyboardLayout(xkb_keymap* keymap, xkb_layout_index_t group);
    ~XkbKeyboardLayout() override;
    XkbKeyboardLayout(const XkbKeyboardLayout&) = delete;
    XkbKeyboardLayout& operator=(const XkbKeyboardLayout&) = delete;

    std::optional<std::string> translate(std::uint16_t keyCode, std::uint32_t modifiers) const override;
    bool isDeadKey(std::uint16_t keyCode, std::uint32_t modifiers) const override;
    std::optional<std::string> keyName(std::uint16_t keyCode) const override;

private:
    std::optional<std::string> translateUncached(std::uint16_t keyCode, std::uint32_t modifiers) const;
    // The key's symbol under `modifiers` in this group; NoSymbol when none.
    xkb_keysym_t symbol(std::uint16_t keyCode, std::uint32_t modifiers, xkb_state* state) const;
    xkb_state* newState(std::uint32_t modifiers) const;

    xkb_keymap* keymap_;
    xkb_layout_index_t group_;
    mutable std::mutex translationsMutex_;
    mutable std::map<std::pair<std::uint16_t, std::uint32_t>, std::optional<std::string>> translations_;
};

}  // namespace tarnwick
