#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/KeyEventSource.hpp"

namespace tarnwick {

// The event tap of a Wayland session, where no program sees another's keys:
// the accessibility bridges of the toolkits (GTK 3, Qt) report every key they
// are about to hand to a widget to the accessibility registry, once anyone
// listens for keys there. This source registers a keystroke listener for a
// key no keyboard types, so that the bridges report their keys while the
// registry never hands it one and never waits for its answer (a stalled or
// stopped Tarnwick holds up no one's typing), and follows the programs'
// reports to the registry as a monitor of the bus, which can only listen.
//
// Programs whose keys the registry never hears of (GTK 4, programs without a
// bridge, terminals not on the bus) are simply not seen. Mouse buttons are not
// reported there either; in their place the source reports a `focusMoved`
// event whenever a program tells the bus that the keyboard focus moved, in
// order with the keys: the monitor receives the focus notices and the keys in
// the order the bus passes them on, and a program's notice of a focus it took
// reaches us before any key it reports after it, while a key it reported
// before reaches us before the key can move its focus (a bridge hands a key to
// its widgets only once the registry has answered). The key events carry the
// process of the object that took the focus last, and none once it lost the
// focus.
//
// Runs on a thread of its own ("Tarnwick.Capture") with its own connections.
class AtspiKeyEventSource final : public KeyEventSource {
public:
    static constexpr const char* listenerPath = "/org/tarnwick/KeystrokeListener";

    // `registry` is the bus name of the accessibility registry (tests play it).
    explicit AtspiKeyEventSource(std::string registry = "org.a11y.atspi.Registry");
    ~AtspiKeyEventSource() override;

    StartResult start(Handler handler) override;
    void stop() override;
    bool isRunning() const override;

    // One key event of the registry, as the toolkit reported it: a press (0)
    // or release (1), its keysym, its XKB key code (evdev + 8 on Wayland and
    // X11 alike), the X11-style modifier mask and the toolkit's time stamp.
    struct ToolkitKey {
        std::uint32_t type = 0;
        std::int32_t keysym = 0;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
    };
    // The key as capture sees it, given whether the same key was already down.
    static RawInputEvent translate(const ToolkitKey& key, bool wasHeld);

private:
    struct Listener;  // everything the listener thread owns
    std::string registry_;
    mutable std::mutex mutex_;  // guards listener_ (start/stop)
    std::unique_ptr<Listener> listener_;
};

}  // namespace tarnwick
