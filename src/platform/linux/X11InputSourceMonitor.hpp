#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/InputSourceMonitor.hpp"

namespace tarnwick {

class XcbEventLoop;
class XkbKeyboard;

// The keyboard layout of the X display: the keymap and active group of the
// core keyboard and the layout names the desktop set (_XKB_RULES_NAMES),
// followed on a thread of its own ("Tarnwick.Layout").
class X11InputSourceMonitor final : public InputSourceMonitor {
public:
    // Connects and starts watching; without a display it keeps the defaults
    // and `unavailableReason` says why.
    X11InputSourceMonitor();
    ~X11InputSourceMonitor() override;

    InputSourceInfo current() const override;
    std::string unavailableReason() const { return reason_; }

private:
    struct RulesNames {
        std::string model, layouts, variants;
        bool operator==(const RulesNames&) const = default;
    };
    void readRulesNames();
    void settleKeymap();
    void recompute(bool keymapChanged);

    std::unique_ptr<XcbEventLoop> loop_;
    std::unique_ptr<XkbKeyboard> keyboard_;  // loop thread only (and the constructor)
    std::uint32_t rulesAtom_ = 0;
    RulesNames rules_;                       // loop thread only
    std::string keymapText_;                 // loop thread only: the keymap last reported
    bool keymapPending_ = false;             // loop thread only: a new keymap awaits its names
    std::uint32_t lastGroup_ = 0;            // guarded by mutex_
    std::string reason_;
    mutable std::mutex mutex_;
    InputSourceInfo current_;
};

// The n-th entry of a comma-separated XKB list ("us,de" → "de" for 1).
std::string xkbListEntry(const std::string& list, std::size_t index);
// Whether an XKB keyboard model has the ISO key beside left Shift.
bool xkbModelIsISO(const std::string& model);

}  // namespace tarnwick
