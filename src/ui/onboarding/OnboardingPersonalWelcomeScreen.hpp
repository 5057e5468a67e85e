#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillResult.hpp"
#include "ui/onboarding/OnboardingKeyMonitor.hpp"
#include "ui/shared/AccessibleElements.hpp"
#include "view_components/KeycapAppearance.hpp"

class QPainter;

namespace tarnwick {

class AnimatedKeycap;
class CountUpNumber;
class FadeSlideIn;
class OnboardingButton;

// The last onboarding screen: greets the user by first name on key caps that
// strike one after another with their sounds, then shows the first test's
// speed, accuracy and one insight, and "Show me more", which (like Return once
// the cards are shown) ends onboarding.
class OnboardingPersonalWelcomeScreen final : public QWidget, public AccessibleElementSource {
    Q_OBJECT
public:
    using PlayKeyDown = std::function<void(const std::string&)>;

    OnboardingPersonalWelcomeScreen(std::optional<DrillResult> result, std::string fullName, PlayKeyDown playKeyDown,
                                    std::function<void()> onFinish, QWidget* parent = nullptr);
    ~OnboardingPersonalWelcomeScreen() override;

    const QStringList& letters() const { return letters_; }
    KeycapState keyState(int index) const { return keyStates_.at(index); }
    bool cardsVisible() const { return cardsVisible_; }
    double ambientGlowOpacity() const { return ambientGlowOpacity_; }
    QString greetingText() const;
    std::optional<QString> insightLine() const;
    std::optional<QString> hintLine() const;
    AnimatedKeycap* keycap(int index) const { return keycaps_.at(index); }
    OnboardingButton* button() const { return button_; }
    bool isMonitoringKeys() const { return keys_.isInstalled(); }
    // Shows the end of the reveal at once (screenshots).
    void finishRevealForTesting();

    void handleKeyDown(const OnboardingKeyMonitor::KeyDown& key);
    void handleKeyUp(const QString& text);
    void tapKeycap(int index);
    void finish();

    // Once the cards show: the speed, the accuracy, the errors, the insight and the hint.
    std::vector<Element> accessibleElements() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void prepareOnAppear();
    void stopOnDisappear();
    void startEntranceSequence();
    void setKeyState(KeycapState state, int index, bool spring);
    void pressKeycaps(const QString& letter);
    void releaseKeycaps(const QString& letter);
    void showCards(std::uint64_t generation);
    void layoutChildren();
    FadeSlideIn* addPiece(qreal offset, void (OnboardingPersonalWelcomeScreen::*paint)(QPainter&, const QRectF&) const);
    CountUpNumber* addCardNumber(FadeSlideIn* card);
    void countUpNumbers(bool animated);
    void paintTagline(QPainter& painter, const QRectF& rect) const;
    void paintSpeedCard(QPainter& painter, const QRectF& card) const;
    void paintAccuracyCard(QPainter& painter, const QRectF& card) const;
    void paintInsightCard(QPainter& painter, const QRectF& card) const;
    double reveal(double delaySeconds, int durationMs) const;  // 0..1, eased out
    qreal keySize() const;
    qreal keySpacing() const;
    double headerTop() const;

    std::optional<DrillResult> result_;
    std::string fullName_;
    PlayKeyDown playKeyDown_;
    std::function<void()> onFinish_;
    QStringList letters_;
    std::vector<KeycapState> keyStates_;
    std::vector<AnimatedKeycap*> keycaps_;
    std::optional<QString> cachedObservation_;
    std::optional<QString> cachedHint_;
    std::optional<QString> cachedWeakKeysSummary_;
    bool cardsVisible_ = false;
    double ambientGlowOpacity_ = 0;
    std::uint64_t entranceGeneration_ = 0;
    QElapsedTimer cardsShownAt_;
    bool revealFinished_ = false;
    QTimer frames_;
    OnboardingButton* button_ = nullptr;
    // The tagline, the cards and the button, each fading in as it rises into place.
    FadeSlideIn* tagline_ = nullptr;
    FadeSlideIn* speedCard_ = nullptr;
    FadeSlideIn* accuracyCard_ = nullptr;
    FadeSlideIn* insightCard_ = nullptr;
    FadeSlideIn* buttonHolder_ = nullptr;
    // The speed and the accuracy, counting up from 0 as their cards come in.
    CountUpNumber* speedNumber_ = nullptr;
    CountUpNumber* accuracyNumber_ = nullptr;
    OnboardingKeyMonitor keys_;
};

}  // namespace tarnwick
