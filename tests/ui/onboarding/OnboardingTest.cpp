#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include <cmath>
#include <limits>

#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/TrainingDrillView.hpp"
#include "ui/onboarding/OnboardingButton.hpp"
#include "ui/onboarding/OnboardingModel.hpp"
#include "platform/linux/WaylandSession.hpp"
#include "ui/onboarding/OnboardingPermissionScreen.hpp"
#include "ui/onboarding/OnboardingPersonalWelcomeScreen.hpp"
#include "ui/shared/CountUpNumber.hpp"
#include "ui/shared/FadeSlideIn.hpp"
#include "ui/onboarding/OnboardingView.hpp"
#include "ui/onboarding/OnboardingWelcomeScreen.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/Motion.hpp"
#include "tests/ui/support/Screenshots.hpp"
#include "tests/ui/support/WindowFrame.hpp"

namespace tarnwick {
namespace {

using onboarding::OnboardingScreen;

template <typename Predicate>
bool waitUntil(Predicate done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

OnboardingKeyMonitor::KeyDown key(QString text, bool isReturn = false, bool repeat = false) {
    OnboardingKeyMonitor::KeyDown down;
    down.text = std::move(text);
    down.isReturn = isReturn;
    down.isAutoRepeat = repeat;
    return down;
}

// The screens stand on the onboarding's dark backdrop; their pictures too.
void shoot(QWidget& screen, const QString& name) {
    QImage image(screen.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    DashboardBackground::paint(painter, QRectF(screen.rect()));
    painter.end();
    screen.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    test::saveScreenshot(image, name);
}

struct MotionGuard {
    explicit MotionGuard(bool reduced) { setMotionReducedForTesting(reduced); }
    ~MotionGuard() { setMotionReducedForTesting(std::nullopt); }
};

// --- what the screens compute

TEST(OnboardingModel, TheKeycapWordIsTheFirstNameInCapitals) {
    const std::vector<std::pair<std::string, QString>> cases{
        {"Jo Smith", "JO"},
        {"ada lovelace", "ADA"},
        {"J Smith", "AWESOME"},
        {"", "AWESOME"},
        {" Jo Smith", "AWESOME"},  // the first word is the empty one before the blank
        {"Maximilianusx Z", "MAXIMILIANUS"},  // 13 letters: the first 12
        {"Maximilianus Z", "MAXIMILIANUS"},   // 12 letters: all
        {"\tBo\t", "BO"},
        {"émile", "ÉMILE"},
    };
    for (const auto& [name, word] : cases) EXPECT_EQ(onboarding::keycapWord(name), word) << name;
    EXPECT_EQ(onboarding::fullNameFromGecos("Ada Lovelace,Room 1,,"), "Ada Lovelace");
    EXPECT_EQ(onboarding::fullNameFromGecos(""), "");
}

TEST(OnboardingModel, TheResultReadsAsGreetingTierColourAndInsight) {
    DrillResult fast;
    fast.wpm = 70;
    DrillResult slow;
    slow.wpm = 69.99;
    EXPECT_EQ(onboarding::greeting(fast), "Quick fingers,");
    EXPECT_EQ(onboarding::greeting(slow), "Well typed,");
    EXPECT_EQ(onboarding::greeting(std::nullopt), "Well typed,");

    EXPECT_EQ(onboarding::accuracyTexts(97).observation, "Strong first run. Your accuracy is already stable.");
    EXPECT_EQ(onboarding::accuracyTexts(96.99).observation, "Solid base to build on.");
    EXPECT_EQ(onboarding::accuracyTexts(90).hint, "Keep the same rhythm and focus on clean first attempts.");
    EXPECT_EQ(onboarding::accuracyTexts(89.99).observation, "You are building the foundation now.");
    EXPECT_EQ(onboarding::accuracyTexts(std::numeric_limits<double>::quiet_NaN()).hint,
              "Slow down slightly and prioritize accuracy before speed.");

    EXPECT_EQ(onboarding::accuracyColor(96.99), onboarding::kAccent);
    EXPECT_EQ(onboarding::accuracyColor(85), onboarding::kAmber);
    EXPECT_EQ(onboarding::accuracyColor(84.99), onboarding::kOrange);
    EXPECT_EQ(onboarding::errorColor(0), onboarding::kAccent);
    EXPECT_EQ(onboarding::errorColor(3), onboarding::kAmber);
    EXPECT_EQ(onboarding::errorColor(4), onboarding::kOrange);

    EXPECT_FALSE(onboarding::weakKeysSummary({{"a", 1, 5}, {"b", 1, 3}}));
    EXPECT_EQ(onboarding::weakKeysSummary({{"E", 2, 9}, {"x", 1, 2}}), QString("Your 'e' key had 2 errors."));
    EXPECT_EQ(onboarding::weakKeysSummary({{"T", 5, 9}, {"a", 1, 2}, {"H", 3, 4}, {"q", 2, 2}}),
              QString("Your 't' and 'h' keys had the most errors."));

    DrillResult counted;
    counted.drillText = "  two  words ";
    EXPECT_EQ(onboarding::wordCount(counted), 2);
    counted.wordsCompleted = 7;
    EXPECT_EQ(onboarding::wordCount(counted), 7);
}

TEST(OnboardingModel, TheArchCentresEightLeaningCaps) {
    const auto layout = onboarding::arcLayout();
    EXPECT_NEAR(layout.height, 184.13, 0.005);
    const std::array<QPointF, 8> expected{QPointF(-178.54, 61.06), QPointF(-145.55, 3.92), QPointF(-95.00, -38.50),
                                          QPointF(-32.99, -61.06), QPointF(32.99, -61.06),  QPointF(95.00, -38.50),
                                          QPointF(145.55, 3.92),   QPointF(178.54, 61.06)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(layout.points[i].x(), expected[i].x(), 0.005) << i;
        EXPECT_NEAR(layout.points[i].y(), expected[i].y(), 0.005) << i;
        EXPECT_NEAR(layout.rotations[i], -70 + 20 * i, 1e-9) << i;
    }
    const auto diagnosis = onboarding::firstTypingTestDiagnosis();
    EXPECT_EQ(diagnosis.drillType, DrillType::onboarding);
    EXPECT_EQ(diagnosis.explanation, "First typing test");
    EXPECT_EQ(diagnosis.baselineAccuracy, 100.0);
}

// --- the welcome screen

TEST(OnboardingWelcome, TheEntranceTypesTheNameThenReturnContinues) {
    MotionGuard motion(false);
    std::vector<std::string> sounds;
    int continued = 0;
    OnboardingWelcomeScreen screen([&](const std::string& key) { sounds.push_back(key); }, [&] { ++continued; });
    screen.resize(800, 500);
    screen.show();
    shoot(screen, "onboarding_welcome_start");
    ASSERT_TRUE(screen.isMonitoringKeys());

    // Return before the line and the button are shown does nothing.
    screen.handleKeyDown(key("\r", true));
    EXPECT_EQ(continued, 0);
    ASSERT_TRUE(waitUntil([&] { return sounds.size() >= 4; }));
    shoot(screen, "onboarding_welcome_mid_entrance");
    ASSERT_TRUE(waitUntil([&] { return screen.contentVisible(); }));
    wait(450);
    shoot(screen, "onboarding_welcome_end");
    EXPECT_EQ(sounds, (std::vector<std::string>{"T", "A", "R", "N", "W", "I", "C", "K"}));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(screen.keyState(i), KeycapState::held);
    EXPECT_DOUBLE_EQ(screen.ambientGlowOpacity(), 1.0);
    EXPECT_TRUE(screen.glowBreathing());

    // A letter of the name presses its cap once, with its sound; a repeat, a
    // digit or a letter outside the name make none.
    sounds.clear();
    screen.handleKeyDown(key("k"));
    screen.handleKeyDown(key("k", false, true));
    screen.handleKeyDown(key("5"));
    screen.handleKeyDown(key("z"));
    EXPECT_EQ(sounds, std::vector<std::string>{"K"});
    EXPECT_EQ(screen.keyState(7), KeycapState::pressing);
    screen.handleKeyUp("k");
    EXPECT_EQ(screen.keyState(7), KeycapState::held);

    screen.handleKeyDown(key("\r", true));
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(sounds.back(), "\r");
}

TEST(OnboardingWelcome, LeavingDuringTheEntranceStopsItsSounds) {
    MotionGuard motion(false);
    std::vector<std::string> sounds;
    OnboardingWelcomeScreen screen([&](const std::string& key) { sounds.push_back(key); }, [] {});
    screen.resize(800, 500);
    screen.show();
    ASSERT_TRUE(waitUntil([&] { return sounds.size() >= 2; }));
    screen.hide();
    const auto heard = sounds.size();
    EXPECT_FALSE(screen.isMonitoringKeys());
    wait(600);
    EXPECT_EQ(sounds.size(), heard);
    EXPECT_FALSE(screen.contentVisible());
}

TEST(OnboardingWelcome, UnderReducedMotionTheEndStateComesAtOnceAndSilently) {
    MotionGuard motion(true);
    std::vector<std::string> sounds;
    OnboardingWelcomeScreen screen([&](const std::string& key) { sounds.push_back(key); }, [] {});
    screen.resize(800, 500);
    screen.show();
    shoot(screen, "onboarding_welcome_reduce_motion");
    EXPECT_TRUE(screen.contentVisible());
    EXPECT_FALSE(screen.glowBreathing());
    for (int i = 0; i < 8; ++i) EXPECT_EQ(screen.keyState(i), KeycapState::held);
    EXPECT_TRUE(sounds.empty());
    // A click on a resting cap presses it with its sound and lets it rest again.
    screen.tapKeycap(0);
    EXPECT_EQ(sounds, std::vector<std::string>{"T"});
    EXPECT_EQ(screen.keyState(0), KeycapState::pressing);
    screen.tapKeycap(0);
    EXPECT_EQ(sounds.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return screen.keyState(0) == KeycapState::held; }));
}

// --- the permission screen

struct PermissionFixture {
    bool trusted = false;
    int requests = 0;
    int helpOpened = 0;
    int granted = 0;
    std::string blocked;
    std::vector<std::string> sounds;

    OnboardingPermissionScreen::Services services() {
        return {[this](const std::string& key) { sounds.push_back(key); }, [this] { return trusted; },
                [this] { ++requests; }, [this] { return blocked; }, [this] { ++helpOpened; }, {}, {}};
    }
};

TEST(OnboardingPermission, OnlyTheGrantPressAsksAndTheScreenWaitsForTheAnswer) {
    MotionGuard motion(true);
    PermissionFixture fixture;
    OnboardingPermissionScreen screen(fixture.services(), [&] { ++fixture.granted; });
    screen.resize(800, 500);
    screen.show();
    shoot(screen, "onboarding_permission_asking");
    EXPECT_EQ(screen.state(), OnboardingPermissionScreen::State::asking);
    EXPECT_FALSE(screen.isPolling());
    EXPECT_EQ(fixture.requests, 0);

    // Any other key asks nothing and reaches no other view.
    QLineEdit elsewhere;
    elsewhere.show();
    QTest::keyClicks(&elsewhere, "ab");
    EXPECT_TRUE(elsewhere.text().isEmpty());
    EXPECT_EQ(fixture.requests, 0);

    // Return asks like the button, without a sound; the desktop is slow to answer.
    QTest::keyClick(&elsewhere, Qt::Key_Return);
    EXPECT_EQ(fixture.requests, 1);
    EXPECT_TRUE(fixture.sounds.empty());
    EXPECT_EQ(fixture.helpOpened, 0);
    EXPECT_EQ(screen.state(), OnboardingPermissionScreen::State::waiting);
    EXPECT_TRUE(screen.isPolling());
    shoot(screen, "onboarding_permission_waiting");

    fixture.trusted = true;
    ASSERT_TRUE(waitUntil([&] { return screen.isGranted(); }, 2500));
    EXPECT_FALSE(screen.isPolling());
    EXPECT_EQ(screen.button()->title(), "Continue");
    EXPECT_EQ(fixture.granted, 0);  // never moves on by itself
    shoot(screen, "onboarding_permission_granted");

    QTest::keyClick(&elsewhere, Qt::Key_Return);
    EXPECT_EQ(fixture.granted, 1);
    EXPECT_EQ(fixture.sounds, std::vector<std::string>{"\r"});
    screen.hide();
    EXPECT_FALSE(screen.isMonitoringKeys());
}

// In a Wayland session the programs already open join the bus only once
// restarted: the granted screen says so, to the eye and to screen readers.
TEST(OnboardingPermission, OnceGrantedItSaysWhatTheProgramsAlreadyOpenNeed) {
    MotionGuard motion(true);
    PermissionFixture fixture;
    fixture.trusted = true;
    auto services = fixture.services();
    const std::string note = restartAfterGrantNote(true, "ubuntu:GNOME", {"kate", "konsole", "okular", "qtcreator"});
    EXPECT_EQ(note, "Restart kate, konsole, okular and 1 more to record typing in them.");
    services.restartNote = [&] { return note; };
    // In a Wayland session the screen also says which programs are never recorded.
    const std::string unrecorded = unrecordedProgramsNote(true);
    EXPECT_EQ(unrecordedProgramsNote(false), "");
    EXPECT_NE(unrecorded.find("GTK 4 programs"), std::string::npos);
    services.unrecordedNote = [&] { return unrecorded; };
    OnboardingPermissionScreen screen(services, [] {});
    screen.resize(800, 561);
    screen.show();
    ASSERT_TRUE(screen.isGranted());
    ASSERT_TRUE(waitUntil([&] {
        return screen.accessibleDescription().toStdString() == "Permission granted. " + note + " " + unrecorded;
    }));
    shoot(screen, "onboarding_permission_granted_restart");

    struct Case {
        bool wayland;
        const char* desktop;
        std::vector<std::string> programs;
        std::string note;
    };
    const Case cases[] = {
        {false, "KDE", {"kate"}, ""},
        {true, "KDE", {},
         "Qt programs already open, KDE's own among them, are recorded once restarted: on KDE Plasma, log out and "
         "back in. GTK 3 programs are recorded at once."},
        {true, "GNOME", {}, ""},
        {true, "GNOME", {"kate"}, "Restart kate to record typing in it."},
        {true, "sway", {"kate", "vlc"}, "Restart kate and vlc to record typing in them."},
        {true, nullptr, {"a", "b", "c"}, "Restart a, b and c to record typing in them."},
    };
    for (const auto& c : cases) EXPECT_EQ(restartAfterGrantNote(c.wayland, c.desktop, c.programs), c.note);
}

TEST(OnboardingPermission, AlreadyTrustedShowsGrantedAndABlockedDesktopOpensTheHelp) {
    MotionGuard motion(true);
    PermissionFixture trusted;
    trusted.trusted = true;
    OnboardingPermissionScreen granted(trusted.services(), [] {});
    granted.show();
    EXPECT_EQ(granted.state(), OnboardingPermissionScreen::State::granted);
    EXPECT_FALSE(granted.isPolling());
    EXPECT_EQ(trusted.requests, 0);
    granted.hide();

    PermissionFixture blocked;
    blocked.blocked = "Typing cannot be recorded in a Wayland session.";
    OnboardingPermissionScreen screen(blocked.services(), [] {});
    screen.resize(800, 500);
    screen.show();
    screen.grantAccess();
    screen.grantAccess();
    EXPECT_EQ(blocked.requests, 2);
    EXPECT_EQ(blocked.helpOpened, 2);
    EXPECT_EQ(screen.state(), OnboardingPermissionScreen::State::waiting);
    shoot(screen, "onboarding_permission_unavailable");
}

// --- the personal welcome screen

DrillResult resultOf(double wpm, double accuracy, int errors, std::vector<KeyErrorEntry> keyErrors = {}) {
    DrillResult result;
    result.wpm = wpm;
    result.accuracy = accuracy;
    result.errors = errors;
    result.timeSeconds = 42;
    result.drillText = std::string(onboarding::kFirstTestTexts[0]);
    result.keyErrors = std::move(keyErrors);
    result.keystrokeLog.resize(97);
    return result;
}

TEST(OnboardingPersonalWelcome, ScreensAcrossNamesAndResults) {
    MotionGuard motion(true);
    struct Case {
        const char* shot;
        std::string name;
        std::optional<DrillResult> result;
        QString greeting;
        int caps;
        std::optional<QString> insight;
    };
    const std::vector<Case> cases{
        {"onboarding_personal_fast", "Ada Lovelace", resultOf(82.4, 98.2, 1), "Quick fingers,", 3,
         QString("Strong first run. Your accuracy is already stable.")},
        {"onboarding_personal_slow", "Bob", resultOf(31.0, 84.0, 6), "Well typed,", 3,
         QString("You are building the foundation now.")},
        {"onboarding_personal_weak_keys", "Grace", resultOf(55, 91, 5, {{"E", 3, 9}, {"R", 2, 7}}), "Well typed,", 5,
         QString("Your 'e' and 'r' keys had the most errors. We have drills for that.")},
        {"onboarding_personal_13_letters", "Maximilianusx", resultOf(64, 96.99, 2), "Well typed,", 12,
         QString("Solid base to build on.")},
        {"onboarding_personal_awesome", "J", resultOf(70, 100, 0), "Quick fingers,", 7,
         QString("Strong first run. Your accuracy is already stable.")},
        {"onboarding_personal_no_result", "Linus", std::nullopt, "Well typed,", 5, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> sounds;
        int finished = 0;
        OnboardingPersonalWelcomeScreen screen(
            c.result, c.name, [&](const std::string& key) { sounds.push_back(key); }, [&] { ++finished; });
        screen.resize(800, 500);
        screen.show();
        shoot(screen, c.shot);
        EXPECT_EQ(screen.greetingText(), c.greeting) << c.shot;
        EXPECT_EQ(screen.letters().size(), c.caps) << c.shot;
        EXPECT_EQ(screen.insightLine(), c.insight) << c.shot;
        EXPECT_TRUE(screen.cardsVisible()) << c.shot;
        EXPECT_TRUE(sounds.empty()) << c.shot;  // no entrance sounds under reduced motion
        screen.handleKeyDown(key("\r", true));
        EXPECT_EQ(finished, 1) << c.shot;
        EXPECT_EQ(sounds, std::vector<std::string>{"\r"}) << c.shot;
    }
}

TEST(OnboardingPersonalWelcome, TheNameStrikesItsCapsAndReturnWaitsForTheCards) {
    MotionGuard motion(false);
    std::vector<std::string> sounds;
    int finished = 0;
    OnboardingPersonalWelcomeScreen screen(
        resultOf(60, 95, 1), "Anna Berg", [&](const std::string& key) { sounds.push_back(key); },
        [&] { ++finished; });
    screen.resize(800, 500);
    screen.show();
    // The button fades in with the cards and takes no click before them.
    auto* buttonHolder = qobject_cast<FadeSlideIn*>(screen.button()->parentWidget());
    ASSERT_NE(buttonHolder, nullptr);
    EXPECT_FALSE(screen.button()->isVisible());
    screen.handleKeyDown(key("\r", true));
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(waitUntil([&] { return screen.cardsVisible(); }));
    // The speed and the accuracy count up from 0 as their cards come in.
    const auto numbers = screen.findChildren<CountUpNumber*>();
    ASSERT_EQ(numbers.size(), 2);
    QStringList seen;
    ASSERT_TRUE(waitUntil([&] {
        if (seen.isEmpty() || seen.last() != numbers[0]->text()) seen << numbers[0]->text();
        return numbers[0]->text() == "60" && numbers[1]->text() == "95";
    }));
    EXPECT_GT(seen.size(), 2);
    ASSERT_TRUE(waitUntil([&] { return buttonHolder->progress() == 1; }));
    EXPECT_TRUE(screen.button()->isVisible());
    EXPECT_EQ(screen.button()->pos(), QPoint(0, 0));  // risen into place
    EXPECT_EQ(sounds, (std::vector<std::string>{"A", "N", "N", "A"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen.keyState(i), KeycapState::held);

    // A repeated letter presses, and sounds, all its caps together.
    sounds.clear();
    screen.handleKeyDown(key("n"));
    EXPECT_EQ(sounds, (std::vector<std::string>{"N", "N"}));
    EXPECT_EQ(screen.keyState(1), KeycapState::pressing);
    EXPECT_EQ(screen.keyState(2), KeycapState::pressing);
    screen.handleKeyUp("n");
    EXPECT_EQ(screen.keyState(1), KeycapState::held);

    screen.handleKeyDown(key("\r", true));
    screen.handleKeyDown(key("\r", true));
    EXPECT_EQ(finished, 2);
}

// --- the flow

TEST(OnboardingFlow, GrantStartsCaptureSuppressedAndTheTestLeadsToTheGreeting) {
    MotionGuard motion(true);
    PermissionFixture permission;
    permission.trusted = true;
    std::vector<bool> suppression;
    int grants = 0;
    int completed = 0;
    std::uint64_t askedBelow = 0;
    OnboardingView::Services services;
    services.playKeyDown = [](const std::string&) {};
    services.permission = permission.services();
    services.setCaptureSuppression = [&](bool on) { suppression.push_back(on); };
    services.fullName = [] { return std::string("Ada Lovelace"); };
    std::vector<std::pair<DrillResult, DrillDiagnosis>> saved;
    services.saveTypingTest = [&](const DrillResult& result, const DrillDiagnosis& diagnosis) {
        saved.emplace_back(result, diagnosis);
    };
    services.randomIndex = [&](std::uint64_t below) {
        askedBelow = below;
        return std::uint64_t{1};
    };
    auto view = std::make_unique<OnboardingView>(services, [&] { ++completed; }, [&] { ++grants; });
    test::WindowFrame frame;
    frame.setScreen(MainWindowSurface::Kind::onboarding, *view);
    frame.show();
    ASSERT_EQ(view->currentScreen(), OnboardingScreen::welcome);
    EXPECT_FALSE(view->showsTrainingBackground());

    QTest::keyClick(view->screen(), Qt::Key_Return);
    ASSERT_EQ(view->currentScreen(), OnboardingScreen::permission);
    EXPECT_EQ(grants, 0);
    EXPECT_TRUE(suppression.empty());

    QTest::keyClick(view->screen(), Qt::Key_Return);  // already granted: continues
    EXPECT_EQ(grants, 1);
    EXPECT_EQ(suppression, std::vector<bool>{true});
    EXPECT_TRUE(view->showsTrainingBackground());
    ASSERT_TRUE(waitUntil([&] { return view->currentScreen() == OnboardingScreen::typingTest; }));
    EXPECT_EQ(askedBelow, 3u);
    EXPECT_EQ(view->typingTestText(), std::string(onboarding::kFirstTestTexts[1]));
    // The classic drill screen, without a way out.
    auto* drill = qobject_cast<TrainingDrillView*>(view->screen());
    ASSERT_NE(drill, nullptr);
    EXPECT_EQ(drill->drillText(), view->typingTestText());
    EXPECT_EQ(drill->findChild<EscKeyButton*>(), nullptr);
    auto* header = drill->findChild<DrillReasoningHeader*>();
    ASSERT_NE(header, nullptr);
    // Named for what it is, without an id or a figure nothing has measured yet.
    EXPECT_EQ(header->targetingText(), QStringLiteral("Targeting: first typing test"));
    EXPECT_EQ(drill->surface()->accessibleName().toStdString(), view->typingTestText());
    // Keys in its first 0.4 s are not part of it.
    QTest::keyClick(drill, Qt::Key_T);
    EXPECT_EQ(drill->engine().totalTyped(), 0);
    wait(450);
    frame.save(QStringLiteral("onboarding-first-test"));

    // Escape never leaves the test.
    QTest::keyClick(drill, Qt::Key_Escape);
    wait(50);
    ASSERT_EQ(view->currentScreen(), OnboardingScreen::typingTest);
    EXPECT_FALSE(drill->isFinished());

    // A slip keeps the caret on its character, as in every classic drill.
    QTest::keyClick(drill, Qt::Key_X);
    EXPECT_EQ(drill->engine().currentIndex(), 0);
    EXPECT_EQ(drill->engine().charStates().front(), CharState::error);
    EXPECT_TRUE(drill->engine().showErrorBorder());
    frame.save(QStringLiteral("onboarding-first-test-slip"));

    QTest::keyClicks(drill, QString::fromStdString(view->typingTestText()));
    ASSERT_TRUE(waitUntil([&] { return view->currentScreen() == OnboardingScreen::personalWelcome; }));
    ASSERT_TRUE(view->typingTestResult());
    EXPECT_EQ(view->typingTestResult()->drillText, view->typingTestText());
    EXPECT_EQ(view->typingTestResult()->errors, 1);
    EXPECT_EQ(grants, 1);
    // The finished test is stored once, as the first-test drill.
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first.drillText, view->typingTestText());
    EXPECT_EQ(saved[0].second.drillType, DrillType::onboarding);
    EXPECT_EQ(saved[0].second.target, "onboarding");

    QTest::keyClick(view->screen(), Qt::Key_Return);
    QTest::keyClick(view->screen(), Qt::Key_Return);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(saved.size(), 1u);
    view.reset();
    EXPECT_EQ(suppression, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace tarnwick
