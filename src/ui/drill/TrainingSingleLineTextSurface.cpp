#include "ui/drill/TrainingSingleLineTextSurface.hpp"

#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

int TrainingTextSurfaceModel::slots() const {
    return static_cast<int>(characters.size()) + (includesTrailingCursorSlot ? 1 : 0);
}

std::optional<int> TrainingTextSurfaceModel::caretIndex() const {
    if (slots() == 0) return std::nullopt;
    if (currentIndex < 0) return 0;
    if (currentIndex < slots()) return currentIndex;
    if (includesTrailingCursorSlot) return static_cast<int>(characters.size());
    return std::nullopt;
}

qreal TrainingTextSurfaceModel::contentWidth() const {
    const int n = slots();
    if (n == 0) return 0;
    return n * metrics.charWidth + (n - 1) * metrics.interCharacterSpacing;
}

std::optional<QRectF> TrainingTextSurfaceModel::slotFrame(int index, const QRectF& bounds) const {
    if (index < 0 || index >= slots()) return std::nullopt;
    const qreal x = std::max((bounds.width() - contentWidth()) / 2, 0.0) +
                    index * (metrics.charWidth + metrics.interCharacterSpacing);
    const qreal y = std::max((bounds.height() - metrics.charHeight) / 2, 0.0);
    return QRectF(x, y, metrics.charWidth, metrics.charHeight);
}

bool TrainingTextSurfaceModel::isTarget(int index) const {
    if (targetIndices.contains(index)) return true;
    if (!targetLetters || index < 0 || index >= static_cast<int>(characters.size())) return false;
    const std::string& c = characters[static_cast<std::size_t>(index)];
    return c.size() == 1 && targetLetters->contains(static_cast<std::uint8_t>(c[0]));
}

TrainingGlyphState TrainingTextSurfaceModel::glyphState(int index) const {
    if (caretIndex() == index) return TrainingGlyphState::caret;
    if (index < 0 || index >= static_cast<int>(characters.size()) || index >= static_cast<int>(charStates.size())) {
        return TrainingGlyphState::pending;
    }
    switch (charStates[static_cast<std::size_t>(index)]) {
    case CharState::correct: return TrainingGlyphState::correct;
    case CharState::error: return TrainingGlyphState::error;
    case CharState::pending: break;
    }
    return isTarget(index) ? TrainingGlyphState::pendingTarget : TrainingGlyphState::pending;
}

bool TrainingTextSurfaceModel::caretOnPendingTarget(bool reduceMotion) const {
    if (reduceMotion) return false;
    const auto caret = caretIndex();
    if (!caret || *caret >= static_cast<int>(characters.size()) || *caret >= static_cast<int>(charStates.size())) {
        return false;
    }
    return charStates[static_cast<std::size_t>(*caret)] == CharState::pending && isTarget(*caret);
}

bool TrainingTextSurfaceModel::hasSameLayout(const TrainingTextSurfaceModel& other) const {
    return characters.size() == other.characters.size() && metrics == other.metrics &&
           includesTrailingCursorSlot == other.includesTrailingCursorSlot;
}

TrainingSingleLineTextSurface::TrainingSingleLineTextSurface(QWidget* parent)
    : QWidget(parent), caret_([this] { update(); }) {
    installDrillSurfaceAccessibility();
    font_ = drillGlyphFont(model_.metrics.fontSize, model_.metrics.fontWeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TrainingSingleLineTextSurface::setState(const TrainingTextSurfaceModel& model, bool cursorVisible,
                                             double shakeOffset, bool showErrorBorder, TrainingCursorStyle cursorStyle,
                                             bool reduceMotion) {
    const bool redraw = !(model == model_) || shakeOffset != shakeOffset_ || showErrorBorder != showErrorBorder_;
    if (!model.hasSameLayout(model_)) ++layoutGeneration_;
    if (!(model.metrics == model_.metrics) || layoutGeneration_ == 1) {
        font_ = drillGlyphFont(model.metrics.fontSize, model.metrics.fontWeight);
    }
    if (model.characters != model_.characters) {
        contentHash_ = hashCharacters(model.characters);
        std::string text;
        for (const auto& c : model.characters) text += c;
        setAccessibleName(QString::fromStdString(text));
    }
    model_ = model;
    cursorVisible_ = cursorVisible;
    shakeOffset_ = shakeOffset;
    showErrorBorder_ = showErrorBorder;
    cursorStyle_ = cursorStyle;
    reduceMotion_ = reduceMotion;
    if (redraw) update();
    updateCaret(false);
}

void TrainingSingleLineTextSurface::updateCaret(bool relayout) {
    const auto index = model_.caretIndex();
    const auto slot = index ? model_.slotFrame(*index, QRectF(rect())) : std::nullopt;
    if (!slot) {
        caret_.hide();
        return;
    }
    TrainingCaretEvent event = tracker_.classify(model_.currentIndex, contentHash_, cursorStyle_);
    if (relayout) event = TrainingCaretEvent::relayout;
    const auto& m = model_.metrics;
    const QRectF frame = cursorStyle_ == TrainingCursorStyle::smoothCaret
                             ? QRectF(slot->left(), slot->center().y() - m.caretHeight / 2, m.caretWidth, m.caretHeight)
                             : QRectF(slot->left(), slot->bottom() + m.underlineOffset, slot->width(), m.underlineHeight);
    const qreal scale = window() && window()->windowHandle() ? window()->windowHandle()->devicePixelRatio()
                                                               : devicePixelRatioF();
    caret_.place({TrainingCaretTarget{frame, 0, layoutGeneration_}, cursorStyle_, cursorVisible_, reduceMotion_, event},
                 scale);
    if (model_.caretOnPendingTarget(reduceMotion_)) {
        const qreal side = 2 * std::max(m.targetDotRadius + 0.75, 1.0);
        const QPointF centre(slot->center().x(), slot->bottom() + m.targetDotOffset + m.targetDotRadius);
        caret_.showTargetPulse(*index, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), cursorVisible_);
    } else {
        caret_.stopTargetPulse();
    }
}

void TrainingSingleLineTextSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateCaret(true);
    update();
}

void TrainingSingleLineTextSurface::paintGlyphs(QPainter& painter) const {
    if (model_.characters.empty()) return;
    const auto& m = model_.metrics;
    painter.setFont(font_);
    const auto caret = model_.caretIndex();
    for (int i = 0; i < static_cast<int>(model_.characters.size()); ++i) {
        const auto slot = model_.slotFrame(i, QRectF(rect()));
        if (!slot) continue;
        QRectF cell = *slot;
        const auto state = model_.glyphState(i);
        if (caret == i) {
            cell.translate(shakeOffset_, 0);
            if (showErrorBorder_) {
                painter.setPen(QPen(tokens::withOpacity(tokens::salmon(), 0.6), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(cell.adjusted(1, 3, -1, -3), 3, 3);
            }
        }
        if (state == TrainingGlyphState::error) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens::withOpacity(tokens::orange(), 0.15));
            painter.drawRoundedRect(slot->adjusted(1, 3, -1, -3), 3, 3);
        }
        switch (state) {
        case TrainingGlyphState::correct: painter.setPen(tokens::white95()); break;
        case TrainingGlyphState::error: painter.setPen(tokens::salmon()); break;
        default: painter.setPen(tokens::white40()); break;
        }
        painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(model_.characters[static_cast<std::size_t>(i)]));
        if (state == TrainingGlyphState::pendingTarget) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens::withOpacity(tokens::mint(), 0.32));
            const qreal r = m.targetDotRadius;
            painter.drawEllipse(QRectF(slot->center().x() - r, slot->bottom() + m.targetDotOffset, 2 * r, 2 * r));
        }
    }
}

void TrainingSingleLineTextSurface::setPresentation(qreal opacity, qreal scale) {
    if (opacity == opacity_ && scale == scale_) return;
    opacity_ = opacity;
    scale_ = scale;
    update();
}

void TrainingSingleLineTextSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (opacity_ <= 0) return;
    painter.setOpacity(opacity_);
    if (scale_ != 1) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale_, scale_);
        painter.translate(-centre);
    }
    paintGlyphs(painter);
    caret_.paint(painter);
}

}  // namespace tarnwick
