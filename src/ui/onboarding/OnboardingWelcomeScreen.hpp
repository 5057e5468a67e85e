#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "ui/onboarding/OnboardingKeyMonitor.hpp"
#include "view_components/KeycapAppearance.hpp"

class QVariantAnimation;

namespace tarnwick {

class AnimatedKeycap;
class OnboardingButton;

// The first onboarding screen: eight key caps on an arch type the product's
// name, each with its key sound, while a glow behind them brightens; then the
// line "Every keystroke says something." and the button "Find out" fade in and
// the glow breathes. The caps answer clicks and their typed letters; the
// button or Return (once shown) continues.
class OnboardingWelcomeScreen final : public QWidget {
    Q_OBJECT
public:
    using PlayKeyDown = std::function<void(const std::string&)>;

    OnboardingWelcomeScreen(PlayKeyDown playKeyDown, std::function<void()> onContinue, QWidget* parent = nullptr);
    ~OnboardingWelcomeScreen() override;

    KeycapState keyState(int index) const { return keyStates_[index]; }
    bool contentVisible() const { return contentVisible_; }
    double ambientGlowOpacity() const { return ambientGlowOpacity_; }
    bool glowBreathing() const { return glowBreathing_; }
    AnimatedKeycap* keycap(int index) const { return keycaps_[index]; }
    OnboardingButton* button() const { return button_; }
    bool isMonitoringKeys() const { return keys_.isInstalled(); }

    // The key monitor's work, also for tests.
    void handleKeyDown(const OnboardingKeyMonitor::KeyDown& key);
    void handleKeyUp(const QString& text);
    void tapKeycap(int index);
    void continueOnboarding();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void prepareOnAppear();
    void stopOnDisappear();
    void startEntranceSequence();
    void pressEntranceKeycap(int index, std::uint64_t generation);
    void restEntranceKeycap(int index, std::uint64_t generation);
    void showContent(std::uint64_t generation);
    void setKeyState(KeycapState state, int index, bool spring);
    void pressKeycaps(QChar letter);
    void releaseKeycaps(QChar letter);
    void setContentReveal(double reveal);
    void layoutChildren();
    QPointF archCentre() const;

    PlayKeyDown playKeyDown_;
    std::function<void()> onContinue_;
    std::array<KeycapState, 8> keyStates_;
    std::array<AnimatedKeycap*, 8> keycaps_{};
    OnboardingButton* button_ = nullptr;
    bool contentVisible_ = false;
    double contentReveal_ = 0;
    double ambientGlowOpacity_ = 0;
    bool glowBreathing_ = false;
    QElapsedTimer breathingClock_;
    QTimer breathingFrames_;
    std::uint64_t entranceGeneration_ = 0;  // a new value cancels the running entrance
    bool entranceRunning_ = false;
    QVariantAnimation* reveal_ = nullptr;
    OnboardingKeyMonitor keys_;
};

// The glow behind the key caps: the radial accent gradient, softened, as an image.
const QImage& onboardingGlowImage();

}  // namespace tarnwick
