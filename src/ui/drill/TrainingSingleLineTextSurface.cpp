#include "ui/drill/TrainingSingleLineTextSurface.hpp"

#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/drill/ClassicTypingSurface.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

TrainingSingleLineTextSurface::TrainingSingleLineTextSurface(QWidget* parent)
    : QWidget(parent), caret_([this] { update(); }) {
    installDrillSurfaceAccessibility();
    font_ = drillGlyphFont(model_.metrics.fontSize, toQFontWeight(model_.metrics.fontWeight));
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void TrainingSingleLineTextSurface::setState(const TrainingTextSurfaceModel& model, bool cursorVisible,
                                             double shakeOffset, bool showErrorBorder, TrainingCursorStyle cursorStyle,
                                             bool reduceMotion) {
    const bool redraw = !(model == model_) || shakeOffset != shakeOffset_ || showErrorBorder != showErrorBorder_;
    const bool relayout = !model.hasSameLayout(model_);
    if (relayout) ++layoutGeneration_;
    if (!(model.metrics == model_.metrics) || layoutGeneration_ == 1) {
        font_ = drillGlyphFont(model.metrics.fontSize, toQFontWeight(model.metrics.fontWeight));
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
    if (relayout) updateGeometry();
    if (redraw) update();
    updateCaret(false);
}

QSize TrainingSingleLineTextSurface::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(model_.contentWidth())),
                 static_cast<int>(std::ceil(model_.metrics.charHeight)));
}

void TrainingSingleLineTextSurface::updateCaret(bool relayout) {
    const auto index = model_.caretIndex();
    const auto frameOfSlot = index ? model_.slotFrame(*index, toSurfaceRect(QRectF(rect()))) : std::nullopt;
    if (!frameOfSlot) {
        caret_.hide();
        return;
    }
    const QRectF slotRect = toQRectF(*frameOfSlot);
    const QRectF* slot = &slotRect;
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
        const auto frame = model_.slotFrame(i, toSurfaceRect(QRectF(rect())));
        if (!frame) continue;
        const QRectF slotRect = toQRectF(*frame);
        const QRectF* slot = &slotRect;
        QRectF cell = slotRect;
        const auto state = model_.glyphState(i);
        if (caret == i) {
            cell.translate(shakeOffset_, 0);
            if (showErrorBorder_) {
                painter.setPen(QPen(tokens::withOpacity(tokens::salmon(), 0.6), 1));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(cell.adjusted(1, 3, -1, -3), 3, 3);
            }
        }
        if (state == TrainingTextSurfaceModel::GlyphState::error) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(tokens::withOpacity(tokens::orange(), 0.15));
            painter.drawRoundedRect(slot->adjusted(1, 3, -1, -3), 3, 3);
        }
        switch (state) {
        case TrainingTextSurfaceModel::GlyphState::correct: painter.setPen(tokens::white95()); break;
        case TrainingTextSurfaceModel::GlyphState::error: painter.setPen(tokens::salmon()); break;
        default: painter.setPen(tokens::white40()); break;
        }
        painter.drawText(cell, Qt::AlignCenter, QString::fromStdString(model_.characters[static_cast<std::size_t>(i)]));
        if (state == TrainingTextSurfaceModel::GlyphState::pendingTarget) {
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
