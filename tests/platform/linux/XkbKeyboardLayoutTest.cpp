// The layouts' own texts and key names, from keymaps compiled from XKB names
// as the X server would load them: no display needed.
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/VirtualKeyCode.hpp"
#include "platform/linux/XkbKeyboardLayout.hpp"

namespace tarnwick {
namespace {

std::unique_ptr<XkbKeyboardLayout> layoutOf(const char* layout) {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    const xkb_rule_names names{"evdev", "pc105", layout, "", ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) return nullptr;
    auto result = std::make_unique<XkbKeyboardLayout>(keymap, 0);
    xkb_keymap_unref(keymap);
    return result;
}

TEST(XkbKeyboardLayout, ModifierKeysTakeTheDesktopsNamesAndTheRightAltIsAltGrWhereTheLayoutHasAThirdLevel) {
    namespace K = VirtualKeyCode;
    struct Case {
        const char* layout;
        const char* rightAlt;
    } cases[] = {{"us", "Alt"}, {"de", "AltGr"}, {"ru", "Alt"}, {"fr", "AltGr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto layout = layoutOf(c.layout);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->keyName(K::control), "Ctrl");
        EXPECT_EQ(layout->keyName(K::rightControl), "Ctrl");
        EXPECT_EQ(layout->keyName(K::command), "Super");
        EXPECT_EQ(layout->keyName(K::option), "Alt");
        EXPECT_EQ(layout->keyName(K::rightOption), c.rightAlt);
        EXPECT_EQ(layout->keyName(K::contextMenu), "Menu");
        // Keys that type text have no name of their own.
        EXPECT_EQ(layout->keyName(K::a), std::nullopt);
        EXPECT_EQ(layout->keyName(K::space), std::nullopt);
    }
    EXPECT_EQ(layoutOf("ru")->translate(K::a, 0), "ф");
}

}  // namespace
}  // namespace tarnwick
