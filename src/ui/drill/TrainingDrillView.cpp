#include "ui/drill/TrainingDrillView.hpp"

#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>

#include "results/TargetAccuracyMeasures.hpp"
#include "shared/MonotonicClock.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/shared/Backgrounds.hpp"
#include "ui/shared/Buttons.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"

namespace tarnwick {

bool PhaseTracker::recordWordBoundary(double accuracy) {
    wordsCompleted += 1;
    if (accuracy < 95) {
        sustainedAccuracyStreak = 0;
        return false;
    }
    sustainedAccuracyStreak += 1;
    if (phase == Phase::accuracy && sustainedAccuracyStreak >= 10 && wordsCompleted >= 10) {
        phase = Phase::speed;
        phaseTransitionWordIndex = wordsCompleted;
        return true;
    }
    return false;
}

namespace {

constexpr int kClassicSidePadding = 32;
constexpr int kClassicTopPadding = 24;
constexpr int kClassicHeaderHeight = 28;
constexpr int kClassicSurfaceMaxWidth = 600;
constexpr int kClassicGroupSpacing = 16;

QFont classicReadingFont(int size) { return drillGlyphFont(size, QFont::DemiBold); }

}  // namespace

TrainingDrillView::TrainingDrillView(std::string drillText, DrillDiagnosis diagnosis, double startDelay,
                                     bool allowsOnboardingExit, bool allowCorrections, QWidget* parent)
    : QWidget(parent),
      drillText_(std::move(drillText)),
      diagnosis_(std::move(diagnosis)),
      startDelay_(startDelay),
      allowsOnboardingExit_(allowsOnboardingExit),
      marks_(DrillTargetMarks::make(diagnosis_, drillText_)),
      showsTarget_(TargetAccuracyMeasures::showsTarget(drillText_, diagnosis_)),
      timers_(this),
      engine_(std::make_unique<DrillEngine>(diagnosis_, allowCorrections, std::function<double()>{}, &timers_)),
      keys_([this](const DrillKeyEvent& event) { engine_->handleDrillKeyEvent(event); }) {
    setFixedSize(kDrillScreenWidth, kDrillScreenHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setAccessibleName(QStringLiteral("Drill"));

    surface_ = new ClassicDrillTypingSurfaceView(this);

    // The header row ends clear of the Esc keycap in the corner.
    const int headerRight = kDrillScreenWidth - 16 - EscKeyLabel::keycapSize().width() - 12;
    mute_ = new DrillMuteButton(this);
    mute_->setGeometry(headerRight - 20, kClassicTopPadding + (kClassicHeaderHeight - 20) / 2, 20, 20);
    header_ = new DrillReasoningHeader(diagnosis_, this, showsTarget_);
    header_->placeIn(QRectF(kClassicSidePadding, kClassicTopPadding, kDrillScreenWidth / 2.0 - kClassicSidePadding,
                            kClassicHeaderHeight));
    const bool onboardingLocked = diagnosis_.drillType == DrillType::onboarding && !allowsOnboardingExit_;
    if (!onboardingLocked) {
        exit_ = new EscKeyButton([this] { exitDrill(); }, this);
        const QSize size = exit_->sizeHint();
        exit_->setGeometry(kDrillScreenWidth - 16 - size.width(), 16, size.width(), size.height());
    }

    wpmBounce_.setStartValue(1.15);
    wpmBounce_.setEndValue(1.0);
    wpmBounce_.setEasingCurve(QEasingCurve::OutBack);
    connect(&wpmBounce_, &QVariantAnimation::valueChanged, this, [this] { update(); });

    // a. the whole text, all pending
    engine_->loadFullText(drillText_);
    engine_->onKeystroke = [this](bool correct, const std::string& typed) { handleKeystroke(correct, typed); };
    engine_->onBufferExhausted = [this] { completeDrill(DrillCompletionReason::textExhausted); };
    engine_->onEscape = [this] { exitDrill(); };
    engine_->onTimerTick = [] {};
    engineChanged_ = engine_->changed.connect([this] {
        syncSurface();
        update();
    });
    syncSurface();
}

TrainingDrillView::~TrainingDrillView() { stopRunning(); }

void TrainingDrillView::syncSurface() {
    ClassicSurfaceState state;
    state.characters = engine_->characters();
    state.charStates = engine_->charStates();
    state.layoutVersion = engine_->characterLayoutVersion();
    state.currentIndex = engine_->currentIndex();
    state.cursorVisible = engine_->cursorVisible();
    state.shakeOffset = engine_->shakeOffset();
    state.showErrorBorder = engine_->showErrorBorder();
    state.targetASCIILetters = marks_.letters;
    state.targetBigramIndices = marks_.ngramIndices;
    state.cursorStyle = storedCursorStyle();
    state.reduceMotion = motionReduced();
    const bool relaid = state.layoutVersion != surface_->state().layoutVersion || surface_->width() == 0;
    surface_->setState(state);
    if (relaid) placeSurface();
}

void TrainingDrillView::placeSurface() {
    // The text takes the height of its lines, from the resting height up to the
    // room between the header and the bottom padding; centred in that room.
    const int surfaceWidth = std::min(kClassicSurfaceMaxWidth, kDrillScreenWidth - 2 * kClassicSidePadding);
    const int headerBottom = kClassicTopPadding + kClassicHeaderHeight;
    const int room = kDrillScreenHeight - headerBottom - 2 * kClassicTopPadding;
    const int height = std::min(surface_->contentHeight(surfaceWidth), room);
    surface_->setGeometry((kDrillScreenWidth - surfaceWidth) / 2,
                          headerBottom + (kDrillScreenHeight - headerBottom - height) / 2, surfaceWidth, height);
}

void TrainingDrillView::setUserAverageWpm(double wpm) {
    if (!std::isfinite(wpm) || wpm <= 0) return;
    userAverageWpm_ = wpm;
    update();
}

void TrainingDrillView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
    if (std::exchange(appeared_, true)) return;
    if (callbacks_.onAppear) callbacks_.onAppear();
    if (averageWpmRead_) {
        // A screen gone before the answer gets nothing.
        averageWpmRead_([screen = QPointer<TrainingDrillView>(this)](std::optional<double> wpm) {
            if (screen && wpm) screen->setUserAverageWpm(*wpm);
        });
    }
    if (startDelay_ > 0) {
        DrillSound::beginSession();
        soundSession_ = true;
        // Dies with the screen; a screen finished meanwhile stays stopped.
        QTimer::singleShot(static_cast<int>(startDelay_ * 1000), this, [this] {
            if (!finished_) startEngine();
        });
    } else {
        startEngine();
        DrillSound::beginSession();
        soundSession_ = true;
    }
}

void TrainingDrillView::startEngine() {
    engine_->start();
    keys_.install();
}

void TrainingDrillView::stopRunning() {
    keys_.remove();
    engine_->stop();
    if (std::exchange(soundSession_, false)) DrillSound::endSession();
}

void TrainingDrillView::handleKeystroke(bool correct, const std::string& typed) {
    DrillSound::playKeyDown(typed);
    if (phaseTracker_.phase == PhaseTracker::Phase::speed) {
        if (correct) speedPhaseCorrectCount_ += 1;
    } else {
        accuracyPhaseTotal_ += 1;
        if (correct) accuracyPhaseCorrect_ += 1;
    }
    const auto& characters = engine_->characters();
    const int index = engine_->currentIndex();
    if (index < static_cast<int>(characters.size()) && characters[static_cast<std::size_t>(index)] != " ") return;
    if (phaseTracker_.phase == PhaseTracker::Phase::accuracy) recordWordBoundary();
}

void TrainingDrillView::recordWordBoundary() {
    if (engine_->totalTyped() < 1) return;
    const double accuracy = 100.0 * engine_->correctCount() / engine_->totalTyped();
    if (!phaseTracker_.recordWordBoundary(accuracy)) return;
    speedPhaseStartTime_ = MonotonicClock::nowSeconds();
    if (motionReduced()) {
        update();
        return;
    }
    wpmBounce_.stop();
    wpmBounce_.setDuration(400);
    wpmBounce_.start();
}

void TrainingDrillView::exitDrill() {
    if (finished_) return;
    if (diagnosis_.drillType == DrillType::onboarding && !allowsOnboardingExit_) return;
    // Left before any key: decided by the keystroke log, since Backspace lowers totalTyped.
    if (engine_->keystrokeLog().empty()) {
        finished_ = true;
        stopRunning();
        QTimer::singleShot(0, this, [this] {
            if (callbacks_.onExit) callbacks_.onExit();
        });
        return;
    }
    completeDrill(DrillCompletionReason::manualExit);
}

void TrainingDrillView::completeDrill(DrillCompletionReason reason) {
    if (std::exchange(finished_, true)) return;
    keys_.remove();
    std::optional<double> accuracyPhaseAccuracy;
    if (accuracyPhaseTotal_ > 0) accuracyPhaseAccuracy = 100.0 * accuracyPhaseCorrect_ / accuracyPhaseTotal_;
    std::optional<double> speedPhaseWpm;
    if (speedPhaseStartTime_) {
        const double t = MonotonicClock::nowSeconds() - *speedPhaseStartTime_;
        if (t > 0) speedPhaseWpm = speedPhaseCorrectCount_ / 5.0 / (t / 60);
    }
    auto result = engine_->finish(reason, drillText_, phaseTracker_.phaseTransitionWordIndex, accuracyPhaseAccuracy,
                                  speedPhaseWpm);
    // After the key that ended the drill has been handled.
    QTimer::singleShot(0, this, [this, result = std::move(result)] {
        if (callbacks_.onComplete) callbacks_.onComplete(result);
    });
}

void TrainingDrillView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    TrainingBackground::paintAsWindow(painter, *this, ResultsMood::neutral);

    const bool speed = phaseTracker_.phase == PhaseTracker::Phase::speed;
    const QRectF header(kClassicSidePadding, kClassicTopPadding, width() - 2 * kClassicSidePadding, kClassicHeaderHeight);
    const qreal reasoningRight = header_->geometry().right() + 1;

    // The right-hand group, right to left: mute button, timer, accuracy.
    qreal right = mute_->geometry().left() - kClassicGroupSpacing;
    const QString timer = drillTimerText(engine_->elapsedSeconds());
    const QFont timerFont = drillGlyphFont(12, QFont::Medium);
    const qreal timerWidth = QFontMetricsF(timerFont).horizontalAdvance(timer);
    painter.setFont(timerFont);
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(right - timerWidth, header.top(), timerWidth, header.height()), Qt::AlignCenter, timer);
    right -= timerWidth + kClassicGroupSpacing;

    const double accuracy = engine_->liveAccuracy();
    const QString accuracyText = QStringLiteral("%1%").arg(static_cast<int>(std::trunc(accuracy)));
    const QFont accuracyFont = classicReadingFont(speed ? 14 : 16);
    const qreal accuracyWidth = QFontMetricsF(accuracyFont).horizontalAdvance(accuracyText);
    painter.setFont(accuracyFont);
    QColor accuracyColor = drillAccuracyColor(accuracy, speed);
    accuracyColor.setAlphaF(accuracyColor.alphaF() * (speed ? 0.5 : 1.0));
    painter.setPen(accuracyColor);
    painter.drawText(QRectF(right - accuracyWidth, header.top(), accuracyWidth, header.height()), Qt::AlignCenter,
                     accuracyText);
    right -= accuracyWidth;

    // The speed reading stands midway between the reasoning header and the group.
    const double wpm = engine_->liveWpm();
    const QString wpmText = QStringLiteral("%1 WPM").arg(static_cast<int>(std::trunc(wpm)));
    QColor wpmColor = userAverageWpm_ <= wpm ? (speed ? tokens::mint() : tokens::teal()) : tokens::white60();
    wpmColor.setAlphaF(wpmColor.alphaF() * (speed ? 1.0 : 0.5));
    const QFont wpmFont = classicReadingFont(speed ? 16 : 14);
    const qreal centre = (reasoningRight + right) / 2;
    const qreal scale = wpmBounce_.state() == QAbstractAnimation::Running ? wpmBounce_.currentValue().toReal() : 1.0;
    painter.save();
    painter.translate(centre, header.center().y());
    painter.scale(scale, scale);
    painter.setFont(wpmFont);
    painter.setPen(wpmColor);
    painter.drawText(QRectF(-80, -header.height() / 2, 160, header.height()), Qt::AlignCenter, wpmText);
    painter.restore();
}

}  // namespace tarnwick
