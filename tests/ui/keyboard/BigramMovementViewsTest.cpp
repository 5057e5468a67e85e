#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

#include "tests/ui/support/Screenshots.hpp"
#include "ui/keyboard/BigramVizCard.hpp"
#include "ui/keyboard/BigramVizView.hpp"
#include "ui/keyboard/KeyCapView.hpp"
#include "ui/keyboard/MovementConnectorView.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick::bigram_views_test {
namespace {

using Phase = BigramVizInteractionModel::Phase;
using T = BigramMovementType;

QImage drawConnector(T type, double progress, bool reduceMotion) {
    QImage image(96, 56, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    MovementConnectorView::paint(painter, type, progress, reduceMotion);
    return image;
}

bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

int maxAlphaNear(const QImage& image, QPointF at, int radius) {
    int best = 0;
    for (int y = int(at.y()) - radius; y <= int(at.y()) + radius; ++y)
        for (int x = int(at.x()) - radius; x <= int(at.x()) + radius; ++x)
            if (image.rect().contains(x, y)) best = std::max(best, qAlpha(image.pixel(x, y)));
    return best;
}

void press(BigramVizView& view, int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           bool autoRepeat = false) {
    view.handleKeyEvent(QKeyEvent(QEvent::KeyPress, key, modifiers, text, autoRepeat));
}

void release(BigramVizView& view, int key, const QString& text) {
    view.handleKeyEvent(QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

BigramVizView::Input keyPair(std::string from, std::string to, T type = T::roll) {
    return {std::move(from), std::move(to), FingerID::leftMiddle, FingerID::leftIndex, type};
}

struct MotionForTest {
    explicit MotionForTest(bool reduced) { setMotionReducedForTesting(reduced); }
    ~MotionForTest() { setMotionReducedForTesting(std::nullopt); }
};

TEST(KeyCapViewTest, PressedAndRestingKeepTheFrame) {
    EXPECT_DOUBLE_EQ(KeyCapView::letterPointSize(46), 18);
    KeyCapView cap(QStringLiteral("E"), false, QColor(236, 201, 75), 46);
    EXPECT_EQ(cap.size(), QSize(46, 46));
    const QImage resting = test::renderAndSave(cap, QStringLiteral("key_cap_resting"));
    cap.setPressed(true);
    EXPECT_EQ(cap.size(), QSize(46, 46));
    const QImage pressed = test::renderAndSave(cap, QStringLiteral("key_cap_pressed"));
    EXPECT_NE(resting, pressed);

    // The accent tints the glow under the key; a clear accent leaves none, whatever its hue.
    const auto painted = [](const QColor& accent) {
        QImage image(80, 90, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        KeyCapView::paint(painter, QRectF(17, 10, 46, 46), QStringLiteral("E"), false, accent);
        return image;
    };
    EXPECT_NE(painted(QColor(236, 201, 75)), painted(Qt::transparent));
    EXPECT_EQ(painted(QColor(255, 0, 0, 0)), painted(Qt::transparent));
}

TEST(MovementConnectorViewTest, ProgressTrimsTheStrokeAndCompletesWithTheArrowhead) {
    EXPECT_TRUE(isBlank(drawConnector(T::roll, 0, false)));
    EXPECT_TRUE(isBlank(drawConnector(T::roll, -0.2, false)));
    EXPECT_TRUE(isBlank(drawConnector(T::roll, std::numeric_limits<double>::quiet_NaN(), false)));
    const QImage full = drawConnector(T::roll, 1, false);
    EXPECT_EQ(drawConnector(T::roll, 1.7, false), full);
    EXPECT_EQ(drawConnector(T::roll, -0.2, true), full);
    EXPECT_EQ(drawConnector(T::roll, 0.5, true), full);

    // At half: the faint track reaches the end, the solid stroke only the middle, no arrowhead.
    const QImage half = drawConnector(T::alt, 0.5, false);
    const QImage whole = drawConnector(T::alt, 1, false);
    EXPECT_GT(maxAlphaNear(half, QPointF(80, 28), 0), 0);
    EXPECT_LT(maxAlphaNear(half, QPointF(80, 28), 0), maxAlphaNear(whole, QPointF(80, 28), 0));
    EXPECT_EQ(maxAlphaNear(half, QPointF(30, 28), 0), maxAlphaNear(whole, QPointF(30, 28), 0));
    EXPECT_EQ(maxAlphaNear(half, QPointF(81, 30.5), 0), 0);  // inside the arrowhead's base
    EXPECT_GT(maxAlphaNear(whole, QPointF(81, 30.5), 0), 0);

    EXPECT_DOUBLE_EQ(MovementConnectorView::trackOpacity(T::scissor), 0.5);
    EXPECT_DOUBLE_EQ(MovementConnectorView::trackOpacity(T::alt), 0.45);
    EXPECT_DOUBLE_EQ(MovementConnectorView::trackOpacity(T::sfb), 0.55);

    MovementConnectorView view(T::lsb, 0);
    view.setReduceMotion(false);
    EXPECT_EQ(view.size(), QSize(96, 56));
    for (double progress : {0.0, 0.5, 1.0}) {
        view.setProgress(progress);
        test::renderAndSave(view, QStringLiteral("movement_connector_%1").arg(progress));
    }
}

TEST(BigramVizViewTest, KeyMatchingAndPhases) {
    const auto input = keyPair("e", "r");
    struct Case {
        QString typed;
        bool keyUp;
        Phase phase;
        std::set<BigramVizKey> held;
        std::optional<BigramVizKey> expected;
    };
    const std::vector<Case> cases = {
        {"e", false, Phase::idle, {}, BigramVizKey::from},
        {"E", false, Phase::idle, {}, BigramVizKey::from},
        {"R", false, Phase::firstPressed, {}, BigramVizKey::to},
        {"x", false, Phase::idle, {}, std::nullopt},
        {"", false, Phase::idle, {}, std::nullopt},
        {"e", true, Phase::bothPressed, {BigramVizKey::from}, BigramVizKey::from},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BigramVizView::matchKey(c.typed, c.keyUp, input, c.phase, c.held), c.expected) << c.typed.toStdString();
    // One letter twice: the first press is `from`, the next `to`; a release frees whichever is held.
    const auto twice = keyPair("e", "e");
    EXPECT_EQ(BigramVizView::matchKey("e", false, twice, Phase::idle, {}), BigramVizKey::from);
    EXPECT_EQ(BigramVizView::matchKey("e", false, twice, Phase::firstPressed, {}), BigramVizKey::to);
    EXPECT_EQ(BigramVizView::matchKey("e", true, twice, Phase::firstPressed, {BigramVizKey::to}), BigramVizKey::to);
    EXPECT_EQ(BigramVizView::normalizedKeyCharacter(""), " ");
    EXPECT_EQ(BigramVizView::normalizedKeyCharacter("ß"), "S");  // upper-cased to SS, first character kept

    const BigramVizInteractionModel idle;
    EXPECT_EQ(idle.advanced(BigramVizKey::to), idle);
    const auto first = idle.advanced(BigramVizKey::from);
    EXPECT_EQ(first, (BigramVizInteractionModel{Phase::firstPressed, 0.5}));
    EXPECT_EQ(first.advanced(BigramVizKey::from), first);
    const auto both = first.advanced(BigramVizKey::to);
    EXPECT_EQ(both, (BigramVizInteractionModel{Phase::bothPressed, 1.0}));
    EXPECT_EQ(both.advanced(BigramVizKey::from), both);
    EXPECT_EQ(both.expectedKey(), std::nullopt);
}

TEST(BigramVizViewTest, TypingThePairRunsATryAndStartsOver) {
    MotionForTest motion(false);
    BigramVizView view(keyPair("e", "r", T::scissor));
    view.resize(view.sizeHint());
    view.show();
    EXPECT_TRUE(view.isMonitoring());
    EXPECT_TRUE(view.shouldPulse(BigramVizKey::from));
    // Timers run late on a loaded machine: wait for each state, not for a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.pulseExpanded(); }, 10000));

    // The second key first: it sinks while held, the phase stays.
    press(view, Qt::Key_R, "r");
    EXPECT_TRUE(view.heldKeys().contains(BigramVizKey::to));
    EXPECT_EQ(view.interaction().phase, Phase::idle);
    release(view, Qt::Key_R, "r");
    EXPECT_TRUE(view.heldKeys().empty());

    // Chords and repeats change nothing; Shift is allowed.
    press(view, Qt::Key_E, "e", Qt::ControlModifier);
    press(view, Qt::Key_E, "e", Qt::NoModifier, true);
    EXPECT_EQ(view.interaction().phase, Phase::idle);
    press(view, Qt::Key_E, "E", Qt::ShiftModifier);
    EXPECT_EQ(view.interaction(), (BigramVizInteractionModel{Phase::firstPressed, 0.5}));
    EXPECT_FALSE(view.shouldPulse(BigramVizKey::from));
    EXPECT_TRUE(view.shouldPulse(BigramVizKey::to));
    test::renderAndSave(view, QStringLiteral("bigram_viz_first_pressed"));
    release(view, Qt::Key_E, "E");

    press(view, Qt::Key_R, "r");
    EXPECT_EQ(view.interaction(), (BigramVizInteractionModel{Phase::bothPressed, 1.0}));
    EXPECT_FALSE(view.shouldPulse(BigramVizKey::from));
    EXPECT_FALSE(view.shouldPulse(BigramVizKey::to));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.interaction().phase == Phase::complete; },
                                BigramVizView::kCompleteAfterMs + 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.displayedArcProgress() == 1.0; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.interaction() == BigramVizInteractionModel{}; },
                                BigramVizView::kResetAfterCompleteMs + 2000));

    // The first key alone falls back to idle after the inactivity spell.
    release(view, Qt::Key_R, "r");
    press(view, Qt::Key_E, "e");
    EXPECT_EQ(view.interaction().phase, Phase::firstPressed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.interaction().phase == Phase::idle; },
                                BigramVizView::kInactivityResetMs + 2000));

    // A new input mid-try clears the held keys and starts over; hiding stops listening.
    press(view, Qt::Key_E, "e");
    view.setInput(keyPair("t", "h", T::alt));
    EXPECT_EQ(view.interaction(), BigramVizInteractionModel{});
    EXPECT_TRUE(view.heldKeys().empty());
    view.hide();
    EXPECT_FALSE(view.isMonitoring());
}

TEST(BigramVizViewTest, ReducedMotionDrawsTheWholeConnectorAndAStillRing) {
    MotionForTest motion(true);
    BigramVizView view(keyPair("a", "s", T::roll));
    view.resize(260, view.sizeHint().height());
    view.show();
    EXPECT_DOUBLE_EQ(view.displayedArcProgress(), 1.0);
    QTest::qWait(40);  // the ring must stay still: no state to await
    EXPECT_FALSE(view.pulseExpanded());
    EXPECT_TRUE(view.shouldPulse(BigramVizKey::from));
    test::renderAndSave(view, QStringLiteral("bigram_viz_reduced_motion"));
}

TEST(BigramVizCardTest, TextsFollowTheMovementType) {
    MotionForTest motion(true);
    EXPECT_EQ(BigramVizCard::pairText(keyPair("A", "S")), QStringLiteral("a → s"));
    EXPECT_EQ(BigramVizCard::badgeText(T::roll), QStringLiteral("ROLL"));
    EXPECT_EQ(BigramVizCard::movementLabel(T::roll), QStringLiteral("SAME HAND · ADJACENT FINGERS"));
    EXPECT_EQ(BigramVizCard::coachingCue(T::roll).headline, QStringLiteral("Smooth roll."));
    EXPECT_EQ(BigramVizCard::coachingCue(T::roll).body,
              QStringLiteral("Adjacent fingers, same hand — let one start lifting before the next lands."));
    EXPECT_EQ(BigramVizCard::badgeText(T::lsb), QStringLiteral("LATERAL STRETCH"));
    EXPECT_NE(BigramVizCard::badgeText(T::sfb), BigramVizCard::badgeText(T::alt));
    EXPECT_EQ(movementColor(T::sfb), movementColor(T::alt));

    for (T type : kAllBigramMovementTypes) {
        BigramVizCard card(keyPair("A", "s", type));
        card.resize(340, card.heightForWidth(340) > 0 ? card.heightForWidth(340) : card.sizeHint().height());
        card.show();
        QApplication::processEvents();
        auto* cue = card.findChild<QLabel*>(QStringLiteral("bigramVizCue"));
        ASSERT_TRUE(cue);
        EXPECT_TRUE(cue->text().contains(QStringLiteral("<b>") + BigramVizCard::coachingCue(type).headline.toHtmlEscaped() +
                                         QStringLiteral("</b> ")));
        EXPECT_EQ(card.vizView()->input().movementType, type);
        test::renderAndSave(card, QStringLiteral("bigram_viz_card_%1").arg(BigramVizCard::badgeText(type).toLower()));
    }
}

}  // namespace
}  // namespace tarnwick::bigram_views_test
