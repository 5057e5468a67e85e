#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "drills/DrillResult.hpp"
#include "ui/onboarding/OnboardingModel.hpp"
#include "ui/onboarding/OnboardingPermissionScreen.hpp"

class QVariantAnimation;

namespace tarnwick {

class OnboardingPersonalWelcomeScreen;
class OnboardingWelcomeScreen;

// The whole window on a first start: the welcome screen, the permission
// screen, a first typing test on the classic drill screen and the personal
// welcome with the test's result, always in that order. Leaving the last
// screen completes onboarding. Nothing of the progress is stored.
//
// From the grant on, capture runs with its training suppression, so typing on
// these screens is never recorded as everyday typing.
class OnboardingView final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<void(const std::string&)> playKeyDown;
        OnboardingPermissionScreen::Services permission;  // its playKeyDown is filled in
        std::function<void(bool)> setCaptureSuppression;
        // Stores the finished first test as a drill session.
        std::function<void(const DrillResult&, const DrillDiagnosis&)> saveTypingTest;
        std::function<std::string()> fullName;                    // null: the passwd entry's
        std::function<std::uint64_t(std::uint64_t)> randomIndex;  // null: the system's
        // The drills' setting "allowDrillCorrections"; null: allowed.
        std::function<bool()> allowDrillCorrections;
        // Answers the user's stored average speed on the current layout (the
        // test's speed colour), or none; null: the test keeps its default.
        std::function<void(std::function<void(std::optional<double>)>)> loadAverageWpm;
    };

    OnboardingView(Services services, std::function<void()> completeOnboarding,
                   std::function<void()> onPermissionGranted, QWidget* parent = nullptr);
    ~OnboardingView() override;

    onboarding::OnboardingScreen currentScreen() const { return currentScreen_; }
    bool showsTrainingBackground() const { return showTrainingBg_; }
    const std::optional<DrillResult>& typingTestResult() const { return typingTestResult_; }
    const std::string& typingTestText() const { return typingTestText_; }
    QWidget* screen() const { return screen_; }
    // The 800 x 500 frame the screens stand in.
    QRect frame() const;

    // Paints the onboarding's background (the dashboard's, fading into the
    // training one after the grant) over `area`, for a window that shows it
    // beyond this view too.
    void paintBackground(QPainter& painter, const QRectF& area) const;
    // Hands the background to the window: the view paints none of its own and
    // calls `changed` each time it looks different.
    void lendBackground(std::function<void()> changed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showScreen(onboarding::OnboardingScreen screen, int durationMs);
    QWidget* makeScreen(onboarding::OnboardingScreen screen);
    void permissionGranted();
    void typingTestFinished(const DrillResult& result);
    void renderBackgrounds();

    Services services_;
    std::function<void()> completeOnboarding_;
    std::function<void()> onPermissionGranted_;
    onboarding::OnboardingScreen currentScreen_ = onboarding::OnboardingScreen::welcome;
    std::optional<DrillResult> typingTestResult_;
    std::string typingTestText_;
    bool showTrainingBg_ = false;
    bool granted_ = false;
    bool suppressing_ = false;
    bool finished_ = false;
    double trainingBgOpacity_ = 0;
    std::function<void()> backgroundChanged_;  // set: the window paints the background
    QImage dashboardBackground_;
    QImage trainingBackground_;
    QPointer<QWidget> screen_;
    QVariantAnimation* backgroundFade_ = nullptr;
    QVariantAnimation* screenEntrance_ = nullptr;
};

}  // namespace tarnwick
