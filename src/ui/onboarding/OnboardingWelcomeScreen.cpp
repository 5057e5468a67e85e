#include "ui/onboarding/OnboardingWelcomeScreen.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

#include "ui/onboarding/OnboardingButton.hpp"
#include "ui/onboarding/OnboardingModel.hpp"
#include "ui/shared/AnimatedKeycap.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

namespace {

constexpr qreal kKeySize = 46;
constexpr int kPressMs = 80;
constexpr int kRestGapMs = 120;
constexpr int kLastRestMs = 300;
constexpr int kBreathingPeriodMs = 3000;

MotionTiming pressTiming() { return {QEasingCurve(QEasingCurve::InQuad), motionDuration(kPressMs)}; }
MotionTiming springTiming() { return {springEasing(0.12, 0.7), motionDuration(springDurationMs(0.12, 0.7))}; }


}  // namespace

const QImage& onboardingGlowImage() {
    // Drawn once: the gradient's stops already fade it out, so a wider, softer
    // falloff stands in for the blur.
    static const QImage image = [] {
        QImage glow(450, 450, QImage::Format_ARGB32_Premultiplied);
        glow.fill(Qt::transparent);
        QPainter painter(&glow);
        painter.setRenderHint(QPainter::Antialiasing);
        QRadialGradient gradient(QPointF(225, 225), 220);
        gradient.setColorAt(0, onboarding::accentAt(0.30));
        gradient.setColorAt(0.33, onboarding::accentAt(0.12));
        gradient.setColorAt(0.66, onboarding::accentAt(0.04));
        gradient.setColorAt(1, onboarding::accentAt(0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(QPointF(225, 225), 225, 225);
        return glow;
    }();
    return image;
}

OnboardingWelcomeScreen::OnboardingWelcomeScreen(PlayKeyDown playKeyDown, std::function<void()> onContinue,
                                                 QWidget* parent)
    : QWidget(parent),
      playKeyDown_(std::move(playKeyDown)),
      onContinue_(std::move(onContinue)),
      keys_({[this](const OnboardingKeyMonitor::KeyDown& key) { handleKeyDown(key); },
             [this](const QString& text) { handleKeyUp(text); }},
            this) {
    keyStates_.fill(KeycapState::hidden);
    const auto layout = onboarding::arcLayout();
    for (int i = 0; i < 8; ++i) {
        auto* cap = new AnimatedKeycap(QString(QChar(onboarding::kWelcomeLetters[i])), kKeySize, KeycapState::hidden,
                                       layout.rotations[i], this);
        cap->setOnTap([this, i] { tapKeycap(i); });
        keycaps_[i] = cap;
    }
    button_ = new OnboardingButton(QStringLiteral("Find out"), {}, {}, this);
    button_->setOnClick([this] { continueOnboarding(); });
    button_->setReveal(0);
    reveal_ = new QVariantAnimation(this);
    reveal_->setEasingCurve(QEasingCurve::OutCubic);
    connect(reveal_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setContentReveal(value.toDouble()); });
    breathingFrames_.setInterval(33);
    connect(&breathingFrames_, &QTimer::timeout, this, [this] { update(); });
    setAccessibleName(QStringLiteral("Welcome"));
}

OnboardingWelcomeScreen::~OnboardingWelcomeScreen() { stopOnDisappear(); }

QPointF OnboardingWelcomeScreen::archCentre() const {
    // A column of flexible space, the hero block, flexible space, the button
    // and 40 pt: the hero sits in the middle of what the button leaves.
    const double archHeight = onboarding::arcLayout().height;
    const double heroHeight = archHeight + 8 + 28;
    const double buttonTop = height() - 40 - 32;
    const double heroTop = std::max(0.0, (buttonTop - heroHeight) / 2);
    return {width() / 2.0, heroTop + archHeight / 2};
}

void OnboardingWelcomeScreen::layoutChildren() {
    const auto layout = onboarding::arcLayout();
    const QPointF centre = archCentre();
    for (int i = 0; i < 8; ++i) {
        const QSize size = keycaps_[i]->sizeHint();
        keycaps_[i]->resize(size);
        const QPointF at = centre + layout.points[i];
        keycaps_[i]->move(qRound(at.x() - size.width() / 2.0), qRound(at.y() - size.height() / 2.0));
    }
    button_->placeCentredAt(QPointF(width() / 2.0, height() - 40 - 16));
}

void OnboardingWelcomeScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void OnboardingWelcomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    prepareOnAppear();
}

void OnboardingWelcomeScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    stopOnDisappear();
}

void OnboardingWelcomeScreen::prepareOnAppear() {
    layoutChildren();
    startEntranceSequence();
    keys_.install();
}

void OnboardingWelcomeScreen::stopOnDisappear() {
    ++entranceGeneration_;
    entranceRunning_ = false;
    keys_.remove();
    breathingFrames_.stop();
}

void OnboardingWelcomeScreen::startEntranceSequence() {
    if (motionReduced()) {
        for (int i = 0; i < 8; ++i) setKeyState(KeycapState::held, i, false);
        ambientGlowOpacity_ = 1;
        contentVisible_ = true;
        setContentReveal(1);
        update();
        return;
    }
    if (entranceRunning_ || contentVisible_) return;
    entranceRunning_ = true;
    const std::uint64_t generation = ++entranceGeneration_;
    // Key cap i goes down at i x 0.2 s and rests 0.08 s later; the line and
    // the button follow 0.3 s after the last.
    for (int i = 0; i < 8; ++i) {
        const int down = i * (kPressMs + kRestGapMs);
        QTimer::singleShot(down, this, [this, i, generation] { pressEntranceKeycap(i, generation); });
        QTimer::singleShot(down + kPressMs, this, [this, i, generation] { restEntranceKeycap(i, generation); });
    }
    const int end = 7 * (kPressMs + kRestGapMs) + kPressMs + kLastRestMs;
    QTimer::singleShot(end, this, [this, generation] { showContent(generation); });
}

void OnboardingWelcomeScreen::pressEntranceKeycap(int index, std::uint64_t generation) {
    if (generation != entranceGeneration_) return;
    keyStates_[index] = KeycapState::pressing;
    keycaps_[index]->setState(KeycapState::pressing, pressTiming());
    ambientGlowOpacity_ = (index + 1) * 0.125;
    update();
    if (playKeyDown_) playKeyDown_(std::string(1, onboarding::kWelcomeLetters[index]));
}

void OnboardingWelcomeScreen::restEntranceKeycap(int index, std::uint64_t generation) {
    if (generation != entranceGeneration_) return;
    setKeyState(KeycapState::held, index, true);
}

void OnboardingWelcomeScreen::showContent(std::uint64_t generation) {
    if (generation != entranceGeneration_) return;
    entranceRunning_ = false;
    contentVisible_ = true;
    reveal_->stop();
    reveal_->setStartValue(contentReveal_);
    reveal_->setEndValue(1.0);
    reveal_->setDuration(motionDuration(400));
    reveal_->start();
    glowBreathing_ = true;
    breathingClock_.start();
    breathingFrames_.start();
}

void OnboardingWelcomeScreen::setContentReveal(double reveal) {
    contentReveal_ = reveal;
    button_->setReveal(reveal);
    update();
}

void OnboardingWelcomeScreen::setKeyState(KeycapState state, int index, bool spring) {
    keyStates_[index] = state;
    if (spring) {
        keycaps_[index]->setState(state, springTiming());
    } else if (state == KeycapState::pressing) {
        keycaps_[index]->setState(state, pressTiming());
    } else {
        keycaps_[index]->setState(state);
    }
}

void OnboardingWelcomeScreen::tapKeycap(int index) {
    if (keyStates_[index] == KeycapState::held) {
        if (playKeyDown_) playKeyDown_(std::string(1, onboarding::kWelcomeLetters[index]));
        setKeyState(KeycapState::pressing, index, false);
    }
    QTimer::singleShot(kRestGapMs, this, [this, index] {
        if (keyStates_[index] == KeycapState::pressing) setKeyState(KeycapState::held, index, true);
    });
}

void OnboardingWelcomeScreen::pressKeycaps(QChar letter) {
    for (int i = 0; i < 8; ++i) {
        if (QChar(onboarding::kWelcomeLetters[i]) != letter || keyStates_[i] != KeycapState::held) continue;
        if (playKeyDown_) playKeyDown_(std::string(1, onboarding::kWelcomeLetters[i]));
        setKeyState(KeycapState::pressing, i, false);
    }
}

void OnboardingWelcomeScreen::releaseKeycaps(QChar letter) {
    for (int i = 0; i < 8; ++i) {
        if (QChar(onboarding::kWelcomeLetters[i]) == letter && keyStates_[i] == KeycapState::pressing) {
            setKeyState(KeycapState::held, i, true);
        }
    }
}

void OnboardingWelcomeScreen::handleKeyDown(const OnboardingKeyMonitor::KeyDown& key) {
    if (key.isAutoRepeat) return;
    if (key.isReturn) {
        if (contentVisible_) continueOnboarding();
        return;
    }
    if (key.text.isEmpty()) return;
    pressKeycaps(key.text.front().toUpper());
}

void OnboardingWelcomeScreen::handleKeyUp(const QString& text) {
    if (!text.isEmpty()) releaseKeycaps(text.front().toUpper());
}

void OnboardingWelcomeScreen::continueOnboarding() {
    if (playKeyDown_) playKeyDown_("\r");
    if (onContinue_) onContinue_();
}

void OnboardingWelcomeScreen::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = archCentre();

    double glow = ambientGlowOpacity_;
    if (glowBreathing_ && !motionReduced()) {
        // Between full and 60 % brightness, 3 s each way.
        const double phase = double(breathingClock_.elapsed() % (2 * kBreathingPeriodMs)) / kBreathingPeriodMs;
        glow *= 0.8 + 0.2 * std::cos(phase * std::numbers::pi);
    }
    painter.setOpacity(glow);
    const QImage& image = onboardingGlowImage();
    painter.drawImage(QPointF(centre.x() - image.width() / 2.0, centre.y() - 15 - image.height() / 2.0), image);
    // The floor light.
    painter.setOpacity(ambientGlowOpacity_);
    QRadialGradient floor(centre, 250);
    floor.setColorAt(0, onboarding::accentAt(0.10));
    floor.setColorAt(1, onboarding::accentAt(0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(floor);
    painter.save();
    painter.translate(centre);
    painter.scale(1.0, 160.0 / 500.0);
    painter.translate(-centre);
    painter.drawEllipse(centre, 250, 250);
    painter.restore();

    // The line below the arch.
    if (contentReveal_ > 0) {
        painter.setOpacity(contentReveal_);
        painter.setFont(tokens::system22Medium());
        const double top = centre.y() + onboarding::arcLayout().height / 2 + 8 + (1 - contentReveal_) * 10;
        const QRectF line(0, top, width(), 28);
        QLinearGradient fill(line.topLeft(), line.bottomLeft());
        fill.setColorAt(0, QColor(255, 255, 255));
        fill.setColorAt(1, QColor(255, 255, 255, 178));
        painter.setPen(QPen(QBrush(fill), 1));
        painter.drawText(line, Qt::AlignCenter, QStringLiteral("Every keystroke says something."));
    }
}

}  // namespace tarnwick
