#include "platform/linux/X11InputSourceMonitor.hpp"

#include <cstdlib>
#include <utility>

#include "platform/linux/XcbEventLoop.hpp"
#include "platform/linux/XkbKeyboard.hpp"
#include "platform/linux/XkbKeyboardLayout.hpp"
#include "platform/linux/XkbLayoutTable.hpp"

namespace tarnwick {

std::string xkbListEntry(const std::string& list, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = list.find(',', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const std::size_t end = list.find(',', start);
    return list.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool xkbModelIsISO(const std::string& model) {
    return model.find("105") != std::string::npos || model.find("102") != std::string::npos || model == "abnt2";
}

X11InputSourceMonitor::X11InputSourceMonitor() {
    loop_ = XcbEventLoop::connect(nullptr, reason_);
    if (!loop_) return;
    keyboard_ = std::make_unique<XkbKeyboard>();
    if (!keyboard_->setup(loop_->connection(), reason_)) {
        keyboard_.reset();
        loop_.reset();
        return;
    }
    rulesAtom_ = loop_->atom("_XKB_RULES_NAMES");
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(loop_->connection(), loop_->root(), XCB_CW_EVENT_MASK, &mask);
    readRulesNames();
    recompute(true);
    loop_->start(
        "Tarnwick.Layout",
        [this](const xcb_generic_event_t& event, std::uint64_t) {
            if (keyboard_->isXkbEvent(event)) {
                switch (keyboard_->handle(event)) {
                case XkbKeyboard::Change::keymap: {
                    // A layout switch uploads the keymap and sets the names in
                    // either order: wait briefly for the names so that no
                    // mixture of old and new is ever reported.
                    const RulesNames before = rules_;
                    readRulesNames();
                    if (rules_ == before) {
                        keymapPending_ = true;
                        loop_->after(150, [this] { settleKeymap(); });
                    } else {
                        keymapPending_ = false;
                        recompute(true);
                    }
                    break;
                }
                case XkbKeyboard::Change::state:
                    if (!keymapPending_) recompute(false);
                    break;
                case XkbKeyboard::Change::none:
                    break;
                }
            } else if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto& property = reinterpret_cast<const xcb_property_notify_event_t&>(event);
                if (property.window == loop_->root() && property.atom == rulesAtom_) {
                    readRulesNames();
                    settleKeymap();
                }
            }
        },
        {});
}

X11InputSourceMonitor::~X11InputSourceMonitor() {
    if (loop_) loop_->stop();
}

InputSourceInfo X11InputSourceMonitor::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void X11InputSourceMonitor::settleKeymap() {
    const bool keymapChanged = std::exchange(keymapPending_, false);
    recompute(keymapChanged);
}

void X11InputSourceMonitor::readRulesNames() {
    xcb_connection_t* c = loop_->connection();
    auto reply = xcbReply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, loop_->root(), rulesAtom_, XCB_ATOM_STRING, 0, 1024), nullptr));
    if (!reply) return;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const std::string all(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    // rules \0 model \0 layouts \0 variants \0 options
    std::string parts[5];
    std::size_t field = 0;
    for (char c : all) {
        if (c == '\0') {
            if (++field == 5) break;
        } else {
            parts[field] += c;
        }
    }
    rules_ = {parts[1], parts[2], parts[3]};
}

void X11InputSourceMonitor::recompute(bool keymapChanged) {
    if (keymapChanged) {
        // Tools that type for the user (xdotool) upload the same keymap again;
        // only a keymap that differs is a change.
        char* text = xkb_keymap_get_as_string(keyboard_->keymap(), XKB_KEYMAP_FORMAT_TEXT_V1);
        std::string keymapText = text ? text : "";
        std::free(text);
        keymapChanged = keymapText != keymapText_;
        keymapText_ = std::move(keymapText);
    }
    const xkb_layout_index_t group = keyboard_->activeGroup();
    InputSourceInfo info;
    info.desktopLayout = xkbListEntry(rules_.layouts, group);
    info.desktopVariant = xkbListEntry(rules_.variants, group);
    const auto mapping = XkbLayoutTable::map(info.desktopLayout, info.desktopVariant);
    info.id = mapping.id;
    info.isMapped = mapping.isMapped;
    const char* name = xkb_keymap_layout_get_name(keyboard_->keymap(), group);
    info.name = name ? name : info.desktopLayout;
    info.isISO = xkbModelIsISO(rules_.model);
    bool changed;
    {
        std::lock_guard lock(mutex_);
        // A new layout object only when the keymap or the group moved, so an
        // unrelated notification leaves the source unchanged.
        const bool sameGroup = current_.layout && !keymapChanged &&
                               current_.desktopLayout == info.desktopLayout && current_.desktopVariant == info.desktopVariant &&
                               lastGroup_ == group;
        info.layout = sameGroup ? current_.layout : std::make_shared<XkbKeyboardLayout>(keyboard_->keymap(), group);
        lastGroup_ = group;
        changed = !current_.sameSource(info);
        if (changed) current_ = info;
    }
    if (changed) this->changed.emit(info);
}

}  // namespace tarnwick
