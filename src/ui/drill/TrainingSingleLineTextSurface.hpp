#pragma once

#include <QFont>
#include <QWidget>
#include <QRectF>

#include "training/TrainingTextSurfaceModel.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"

namespace tarnwick {

inline QRectF toQRectF(const TrainingTextSurfaceRect& rect) { return {rect.x, rect.y, rect.width, rect.height}; }
inline TrainingTextSurfaceRect toSurfaceRect(const QRectF& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}
inline QFont::Weight toQFontWeight(double weight) { return static_cast<QFont::Weight>(static_cast<int>(weight)); }

// One word or short line of drill text, centred in its bounds, with the
// caret, the target pulse, shake and error frame. One accessible element
// named by its text.
class TrainingSingleLineTextSurface final : public QWidget {
    Q_OBJECT
public:
    explicit TrainingSingleLineTextSurface(QWidget* parent = nullptr);
    void setState(const TrainingTextSurfaceModel& model, bool cursorVisible, double shakeOffset, bool showErrorBorder,
                  TrainingCursorStyle cursorStyle, bool reduceMotion);
    const TrainingTextSurfaceModel& model() const { return model_; }
    // How the whole surface is shown: its opacity and its scale about its centre (a card entering).
    void setPresentation(qreal opacity, qreal scale);
    qreal presentedOpacity() const { return opacity_; }
    int layoutGeneration() const { return layoutGeneration_; }
    // The row's own size; it changes only with the layout.
    QSize sizeHint() const override;
    const TrainingCaretLayerController& caret() const { return caret_; }

    // Paints the glyphs (for the view and the benchmarks).
    void paintGlyphs(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateCaret(bool relayout);

    TrainingCaretLayerController caret_;
    TrainingCaretEventTracker tracker_;
    TrainingTextSurfaceModel model_ = TrainingTextSurfaceModel::empty();
    bool cursorVisible_ = true;
    double shakeOffset_ = 0;
    bool showErrorBorder_ = false;
    TrainingCursorStyle cursorStyle_ = TrainingCursorStyle::smoothCaret;
    bool reduceMotion_ = false;
    int layoutGeneration_ = 0;
    std::size_t contentHash_ = 0;
    QFont font_;
    qreal opacity_ = 1;
    qreal scale_ = 1;
};

}  // namespace tarnwick
