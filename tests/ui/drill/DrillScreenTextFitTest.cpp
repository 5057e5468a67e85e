// Every drill screen in the real window, typed with keys: at its start, in the
// middle with errors, and in its error and retry states, each text it draws
// fits where it is drawn and lies on no other. Pictures: textfit-drill-*.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <functional>

#include "tests/ui/support/TextFitAudit.hpp"
#include "tests/ui/support/WindowFrame.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/ContrastDrillView.hpp"
#include "ui/drill/FingerReachDrillView.hpp"
#include "ui/drill/FlashCardDrillView.hpp"
#include "ui/drill/GauntletDrillView.hpp"
#include "ui/drill/SpeedLadderDrillView.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {
namespace {

DrillDiagnosis diagnosis(DrillType type, std::string target, DrillFormat format) {
    DrillDiagnosis d;
    d.drillType = type;
    d.target = std::move(target);
    d.exerciseFormat = format;
    return d;
}

// A classic text of the length the composer gives, long words and all: more
// lines than the surface's resting height holds.
const std::string kClassicText =
    "the other thinking through whether three northern authors gathered together with their brothers "
    "throughout the weather then thanked the teacher for something thorough and thoughtful although "
    "nothing they wrote there was worth another thousand thoughts on the theatre of the thirteenth thing";

// One step of a drill: what the user does, then the picture's name.
struct Step {
    const char* name;
    std::function<void(QWidget& screen)> act;
};

void type(QWidget& screen, const QString& keys) { QTest::keyClicks(&screen, keys); }

// `screen` as the window's drill screen; after each step its texts are audited.
void expectDrillFits(QWidget& screen, const char* drill, const std::vector<Step>& steps) {
    setMotionReducedForTesting(true);
    {
        test::WindowFrame frame;
        frame.setScreen(MainWindowSurface::Kind::drill, screen);
        frame.show();
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            if (step.act) step.act(screen);
            test::WindowFrame::settle();
            test::expectTextFits(frame.window(), QStringLiteral("drill-%1-%2").arg(QLatin1String(drill),
                                                                                 QLatin1String(step.name)));
        }
    }
    setMotionReducedForTesting(std::nullopt);
}

TEST(ScreenTextFit, TheClassicDrill) {
    TrainingDrillView view(kClassicText, diagnosis(DrillType::bigramFlow, "th,he", DrillFormat::classic), 0, true,
                           true);
    expectDrillFits(view, "classic",
                    {{"start", {}},
                     // Each wrong key put right by the next.
                     {"errors", [](QWidget& s) { type(s, QStringLiteral("the otxher thinkinfg throuugh ")); }},
                     {"error-border", [](QWidget& s) { type(s, QStringLiteral("wheq")); }},
                     // The next lines typed clean up to the fifth.
                     {"fifth-line", [](QWidget& s) {
                          type(s, QStringLiteral("ther three northern authors gathered together with their brothers "
                                                 "throughout the weather then thanked the teacher for something "
                                                 "thorough and thoughtful "));
                      }}});
    auto* surface = view.surface();
    EXPECT_EQ(surface->visibleLineCount(), static_cast<int>(surface->lineLayout().first->size()))
        << "the text's surface grows to show every line";

    // A text longer than the screen holds: the lines past the room are left out whole.
    TrainingDrillView overlong(kClassicText + " " + kClassicText + " " + kClassicText,
                               diagnosis(DrillType::keyFocus, "t", DrillFormat::classic), 0, true, true);
    expectDrillFits(overlong, "classic", {{"overlong", {}}});
    EXPECT_LT(overlong.surface()->visibleLineCount(), static_cast<int>(overlong.surface()->lineLayout().first->size()));
}

TEST(ScreenTextFit, TheFlashCardDrill) {
    FlashCardDrillView view("Gesundheitsministerium thoroughly because their",
                            diagnosis(DrillType::wordReplay, "Gesundheitsministerium", DrillFormat::flashCards), true);
    expectDrillFits(view, "flashcards",
                    {{"start", {}},
                     {"errors", [](QWidget& s) { type(s, QStringLiteral("Gesundx")); }},
                     // The missed letter typed again, the word finished: the next card.
                     {"next-card", [&view](QWidget& s) {
                          type(s, QStringLiteral("heitsministerium"));
                          EXPECT_TRUE(QTest::qWaitFor(
                              [&] { return view.phase() == FlashCardDrillView::WordPhase::typing; }, 10000));
                          type(s, QStringLiteral("thorx"));
                      }}});
}

TEST(ScreenTextFit, TheContrastDrill) {
    ContrastDrillView view("accessibility deceive decide recede", diagnosis(DrillType::contrast, "c/d",
                                                                            DrillFormat::flashCards),
                           true, nullptr, [](std::vector<std::string>&) {});
    expectDrillFits(view, "contrast",
                    {{"start", {}},
                     {"error-border", [](QWidget& s) { type(s, QStringLiteral("acx")); }},
                     // The first word had an error: it comes back as a retry after the others.
                     {"retry", [](QWidget& s) {
                          type(s, QStringLiteral("cessibilitydeceivedeciderecede"));
                      }}});
}

TEST(ScreenTextFit, TheFingerReachDrill) {
    FingerReachDrillView view("decided education medicated dedicated",
                              diagnosis(DrillType::fingerReach, "e→d", DrillFormat::flashCards), true);
    expectDrillFits(view, "fingerreach",
                    {{"start", {}},
                     // A word done: the reach timing shows under the progress.
                     {"errors", [](QWidget& s) { type(s, QStringLiteral("decidededux")); }},
                     {"last-word", [](QWidget& s) { type(s, QStringLiteral("cationmedicated")); }}});
}

TEST(ScreenTextFit, TheGauntletDrill) {
    // Long words from the first checkpoint on: the row has to fit them.
    GauntletDrillView view("wonderful notorious chocolate photography honourable economical opponents condolences "
                           "proportional motorcycles corridors innovation composition cooperation oppositional "
                           "continuous laboratory orthodoxy ornamental prosperous provocation otherworldly "
                           "commonplace broadcasting overlooking",
                           diagnosis(DrillType::keyFocus, "o", DrillFormat::gauntlet));
    const auto firstWord = [&view] { return QString::fromStdString(view.checkpoints()[0][0]); };
    const auto restarted = [&view] { return QTest::qWaitFor([&] { return !view.isResetting(); }, 10000); };
    expectDrillFits(view, "gauntlet",
                    {{"start", {}},
                     {"mid-checkpoint", [&](QWidget& s) { type(s, firstWord() + QStringLiteral(" ")); }},
                     {"restart", [&](QWidget& s) { type(s, QStringLiteral("#")); }},
                     // The fourth restart in a row: "slow down".
                     {"slow-down", [&](QWidget& s) {
                          ASSERT_TRUE(restarted());
                          for (int i = 0; i < 3; ++i) {
                              type(s, QStringLiteral("#"));
                              ASSERT_TRUE(restarted());
                          }
                          ASSERT_TRUE(view.showsSlowDownHint());
                      }}});
}

TEST(ScreenTextFit, TheSpeedLadderDrill) {
    double now = 0;
    SpeedLadderDrillView view(diagnosis(DrillType::speedLadder, "e", DrillFormat::speedLadder),
                              {"the", "extraordinarily", "tree", "never", "everywhere", "seventeen"}, nullptr,
                              [&now] { return now; });
    expectDrillFits(view, "speedladder",
                    {{"start", {}},
                     {"errors", [&](QWidget& s) {
                          type(s, QStringLiteral("the extraordinarilx"));
                          now = 1.5;
                          view.tick();
                      }},
                     // The word under way scrolled past the left edge: a missed word in the dots.
                     {"missed-word", [&](QWidget&) {
                          now = 9;
                          view.tick();
                      }}});
}

}  // namespace
}  // namespace tarnwick
