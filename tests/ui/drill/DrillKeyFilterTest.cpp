#include <gtest/gtest.h>

#include <QKeyEvent>

#include "drills/DrillEngine.hpp"
#include "platform/VirtualKeyCode.hpp"
#include "ui/drill/DrillKeyFilter.hpp"

namespace tarnwick {
namespace {

// X key codes (evdev + 8) of a standard keyboard.
constexpr quint32 kXEscape = 9, kXBackspace = 22, kXTab = 23, kXA = 38, kXReturn = 36, kXSpace = 65;

TEST(DrillKeyFilterTest, ActingKeysGoByTheirKeyAndTypedKeysByTheirCodeUnlessItIsAnActingKeysCode) {
    struct Case {
        const char* what;
        int qtKey;
        quint32 scanCode;
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"a letter on its own key", Qt::Key_A, kXA, "a", VirtualKeyCode::a},
        {"Backspace on its own key", Qt::Key_Backspace, kXBackspace, "\b", kDrillBackspaceKeyCode},
        {"Escape on its own key", Qt::Key_Escape, kXEscape, "\x1b", kDrillEscapeKeyCode},
        // A virtual keyboard (wtype) numbers its keys in the order it needs them.
        {"a letter on Backspace's code", Qt::Key_M, kXBackspace, "m", 0},
        {"a letter on Escape's code", Qt::Key_Q, kXEscape, "q", 0},
        {"a letter on Tab's code", Qt::Key_W, kXTab, "w", 0},
        {"Backspace on a letter's code", Qt::Key_Backspace, kXA, "\b", kDrillBackspaceKeyCode},
        {"Escape on a letter's code", Qt::Key_Escape, kXA, "\x1b", kDrillEscapeKeyCode},
        {"Space on Return's code", Qt::Key_Space, kXReturn, " ", VirtualKeyCode::space},
        {"Space on its own key", Qt::Key_Space, kXSpace, " ", VirtualKeyCode::space},
        {"a synthesised letter", Qt::Key_A, 0, "a", 0},
        {"a synthesised Backspace", Qt::Key_Backspace, 0, "", kDrillBackspaceKeyCode},
    };
    for (const auto& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.scanCode, 0, 0, QString::fromUtf8(c.text));
        EXPECT_EQ(DrillKeyFilter::drillKeyCode(event), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace tarnwick
