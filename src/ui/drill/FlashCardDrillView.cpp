#include "ui/drill/FlashCardDrillView.hpp"

#include <QPainter>
#include <QTimer>
#include <cmath>

#include "shared/UnicodeText.hpp"
#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/drill/DrillScreenChrome.hpp"
#include "ui/drill/TrainingSingleLineTextSurface.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Motion.hpp"
#include "ui/shared/MotionPresets.hpp"

namespace tarnwick {

namespace {

constexpr int kCardTopPadding = 24;
constexpr int kCardHeaderHeight = 28;
constexpr int kCardCompletingMs = 250;
constexpr int kCardLoadingMs = 100;
constexpr int kCardEnterMs = 200;
constexpr int kCardLeaveMs = 150;
constexpr qreal kCardEnterScale = 0.95;

const QEasingCurve& cardEaseIn() {
    static const QEasingCurve curve = [] {
        QEasingCurve bezier(QEasingCurve::BezierSpline);
        bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return bezier;
    }();
    return curve;
}

}  // namespace

FlashCardDrillView::GlyphSize FlashCardDrillView::sizeGlyphs(int characters) {
    const double estimated = characters * 42 * 0.62;
    if (estimated > 560) {
        const double s = 560 / estimated;
        return {42 * s, 26.04 * s, 42 * s * 1.2};
    }
    return {42, 26.04, 50.4};
}

FlashCardDrillView::FlashCardDrillView(std::string drillText, DrillDiagnosis diagnosis, bool allowCorrections,
                                       QWidget* parent)
    : WordDrillScreen(std::move(drillText), std::move(diagnosis), allowCorrections, parent),
      words_(drillTextWords(this->drillText())) {
    drillEngine().onBufferExhausted = [this] { wordFinished(); };
    counter_.setText(counterText());

    enter_.setStartValue(0.0);
    enter_.setEndValue(1.0);
    enter_.setEasingCurve(easeOutCurve());
    connect(&enter_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        card()->setPresentation(t, kCardEnterScale + (1 - kCardEnterScale) * t);
    });
    leave_.setStartValue(1.0);
    leave_.setEndValue(0.0);
    leave_.setEasingCurve(cardEaseIn());
    connect(&leave_, &QVariantAnimation::valueChanged, this, [this] { update(leavingRect_); });
    connect(&leave_, &QVariantAnimation::finished, this, [this] {
        leavingCard_ = QPixmap();
        update(leavingRect_);
    });
}

void FlashCardDrillView::startWords() {
    if (words_.empty()) return;
    setCurrentWordIndex(0);
    phase_ = WordPhase::typing;
    glyphs_ = sizeGlyphs(static_cast<int>(text::characters(words_[0]).size()));
    drillEngine().loadNextWord(words_[0]);
}

int FlashCardDrillView::surfaceCentreY() const {
    const int areaTop = kCardTopPadding + kCardHeaderHeight;
    const int areaBottom = kDrillScreenHeight - 32 - 16;
    return (areaTop + areaBottom) / 2;
}

void FlashCardDrillView::syncSurface() {
    const bool shown = phase_ != WordPhase::loading && currentWordIndex_ < static_cast<int>(words_.size()) &&
                       !engine().characters().empty();
    card()->setVisible(shown);
    if (!shown) return;
    const auto n = static_cast<qreal>(engine().characters().size());
    TrainingTextSurfaceModel model;
    model.characters = engine().characters();
    model.charStates = engine().charStates();
    model.currentIndex = engine().currentIndex();
    auto& m = model.metrics;
    m.fontSize = glyphs_.fontSize;
    m.fontWeight = QFont::Medium;
    m.charWidth = glyphs_.charWidth;
    m.charHeight = glyphs_.charHeight;
    m.caretHeight = std::max(0.86 * glyphs_.charHeight, 18.0);
    m.targetDotRadius = 1.05;
    m.targetDotOffset = 2 - std::max((glyphs_.charHeight - 1.2 * glyphs_.fontSize) / 2, 0.0);
    const int width = static_cast<int>(std::ceil(glyphs_.charWidth * n));
    const int height = static_cast<int>(std::ceil(glyphs_.charHeight + 10));
    card()->setGeometry((kDrillScreenWidth - width) / 2, surfaceCentreY() - height / 2, width, height);
    card()->setState(model, phase_ == WordPhase::typing && engine().cursorVisible(), engine().shakeOffset(),
                     engine().showErrorBorder(), storedCursorStyle(), motionReduced());
}

void FlashCardDrillView::wordFinished() {
    if (isFinished()) return;
    const int next = currentWordIndex_ + 1;
    if (next >= static_cast<int>(words_.size())) {
        finish(DrillCompletionReason::textExhausted);
        return;
    }
    phase_ = WordPhase::completing;
    syncSurface();
    // Dies with the screen; a finished screen loads no word.
    QTimer::singleShot(kCardCompletingMs, this, [this, next] {
        if (!isFinished()) advance(next);
    });
}

void FlashCardDrillView::advance(int index) {
    if (!motionReduced() && card()->isVisible()) {
        // The finished card fades out from where it stood while the next one comes in.
        enter_.stop();
        card()->setPresentation(1, 1);
        leavingRect_ = card()->geometry();
        leavingCard_ = card()->grab();
        leave_.setDuration(kCardLeaveMs);
        leave_.start();
    }
    phase_ = WordPhase::loading;
    setCurrentWordIndex(index);
    syncSurface();
    update();
    QTimer::singleShot(kCardLoadingMs, this, [this, index] {
        if (!isFinished()) showWord(index);
    });
}

void FlashCardDrillView::showWord(int index) {
    glyphs_ = sizeGlyphs(static_cast<int>(text::characters(words_[static_cast<std::size_t>(index)]).size()));
    phase_ = WordPhase::typing;
    if (!motionReduced()) {
        card()->setPresentation(0, kCardEnterScale);
        enter_.setDuration(kCardEnterMs);
        enter_.start();
    }
    // Banks the finished word and scores the keys held meanwhile.
    drillEngine().loadNextWord(words_[static_cast<std::size_t>(index)]);
    syncSurface();
}

void FlashCardDrillView::exitDrill() {
    if (isFinished()) return;
    // Left before any key: decided by the keystroke log, since Backspace lowers totalTyped.
    if (engine().keystrokeLog().empty()) {
        leaveWithoutResult();
        return;
    }
    finish(DrillCompletionReason::manualExit);
}

QColor FlashCardDrillView::accuracyColor() const { return drillAccuracyColor(engine().liveAccuracy()); }

void FlashCardDrillView::setCurrentWordIndex(int index) {
    const bool up = index >= currentWordIndex_;
    currentWordIndex_ = index;
    counter_.setText(counterText(), up);
}

QString FlashCardDrillView::counterText() const {
    const int count = static_cast<int>(words_.size());
    return QStringLiteral("%1 / %2").arg(std::min(currentWordIndex_ + 1, count)).arg(count);
}

void FlashCardDrillView::paintBody(QPainter& painter) {
    if (!leavingCard_.isNull()) {
        painter.save();
        painter.setOpacity(leave_.currentValue().toReal());
        painter.drawPixmap(leavingRect_.topLeft(), leavingCard_);
        painter.restore();
    }
    painter.setFont(drillGlyphFont(12, QFont::Medium));
    painter.setPen(tokens::white40());
    counter_.paint(painter, QRectF(0, height() - 32 - 16, width(), 16));
}

}  // namespace tarnwick
