#pragma once

#include <QFont>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dashboard/DrillResult.hpp"
#include "ui/drill/TrainingCaretLayer.hpp"

namespace tarnwick {

struct TrainingTextSurfaceMetrics {
    qreal fontSize = 42;
    QFont::Weight fontWeight = QFont::Medium;
    qreal charWidth = 26.04;
    qreal charHeight = 50.4;
    qreal interCharacterSpacing = 0;
    qreal caretWidth = 2;
    qreal caretHeight = 24;
    qreal underlineHeight = 3;
    qreal underlineOffset = 3;
    qreal targetDotRadius = 1.05;
    qreal targetDotOffset = 2;
    bool operator==(const TrainingTextSurfaceMetrics&) const = default;
};

enum class TrainingGlyphState { caret, correct, error, pendingTarget, pending };

// What the single-line surface draws.
struct TrainingTextSurfaceModel {
    std::vector<std::string> characters;
    std::vector<CharState> charStates;
    int currentIndex = 0;
    TrainingTextSurfaceMetrics metrics;
    std::set<int> targetIndices;
    std::optional<std::set<std::uint8_t>> targetLetters;
    bool includesTrailingCursorSlot = false;
    bool operator==(const TrainingTextSurfaceModel&) const = default;

    int slots() const;
    std::optional<int> caretIndex() const;
    qreal contentWidth() const;
    std::optional<QRectF> slotFrame(int index, const QRectF& bounds) const;
    bool isTarget(int index) const;
    TrainingGlyphState glyphState(int index) const;
    bool caretOnPendingTarget(bool reduceMotion) const;
    bool hasSameLayout(const TrainingTextSurfaceModel& other) const;
};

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
    TrainingTextSurfaceModel model_;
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
