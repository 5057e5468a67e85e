#pragma once

#include <QEasingCurve>
#include <QRectF>
#include <QVariantAnimation>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/SettingsStore.hpp"

class QPainter;

namespace tarnwick {

// A stored cursor style; any unknown text is the smooth caret.
TrainingCursorStyle cursorStyleFromRaw(std::string_view raw);
// The "trainingCursorStyle" setting.
TrainingCursorStyle storedCursorStyle();

// Where the caret should stand, in the surface's coordinates.
struct TrainingCaretTarget {
    QRectF frame;
    std::optional<int> lineIndex;
    int layoutGeneration = 0;
    bool operator==(const TrainingCaretTarget&) const = default;
};

enum class TrainingCaretEvent { initialPlacement, advanced, retreated, unchanged, relayout, contentChanged, styleChanged };

// Why the caret moves again, from the surface's index, text and style.
struct TrainingCaretEventTracker {
    bool hasPlaced = false;
    int previousIndex = 0;
    std::size_t previousContentHash = 0;
    std::optional<TrainingCursorStyle> previousStyle;

    TrainingCaretEvent classify(int index, std::size_t contentHash, TrainingCursorStyle style);
};

struct TrainingCaretPlacement {
    std::optional<TrainingCaretTarget> target;
    TrainingCursorStyle cursorStyle = TrainingCursorStyle::smoothCaret;
    bool isVisible = true;
    bool reduceMotion = false;
    TrainingCaretEvent event = TrainingCaretEvent::initialPlacement;
};

struct TrainingCaretMotion {
    enum class Kind { hidden, jump, glide } kind = Kind::jump;
    double duration = 0;
    float controlPoints[4] = {0, 0, 0, 0};
    bool operator==(const TrainingCaretMotion& other) const {
        return kind == other.kind && duration == other.duration && controlPoints[0] == other.controlPoints[0] &&
               controlPoints[1] == other.controlPoints[1] && controlPoints[2] == other.controlPoints[2] &&
               controlPoints[3] == other.controlPoints[3];
    }
};

// The cubic timing curve through (0, 0), the two control points and (1, 1).
QEasingCurve cubicTimingCurve(float x1, float y1, float x2, float y2);

// The caret and the target-dot pulse of a text surface: painted overlays whose
// on-screen state is the current value of their animations, so a glide always
// starts from where the caret is shown. The surface paints them after its
// glyphs (`paint`); `repaint` asks it to. Main thread only.
class TrainingCaretLayerController {
public:
    explicit TrainingCaretLayerController(std::function<void()> repaint);
    TrainingCaretLayerController(const TrainingCaretLayerController&) = delete;
    TrainingCaretLayerController& operator=(const TrainingCaretLayerController&) = delete;

    static TrainingCaretMotion motion(const TrainingCaretPlacement& placement,
                                      const std::optional<TrainingCaretTarget>& previous);

    void place(const TrainingCaretPlacement& placement, qreal scale);
    void jump(const QRectF& frame);
    void glide(const QRectF& frame, double duration, const QEasingCurve& timing);
    void showTargetPulse(int index, const QRectF& dotFrame, bool caretVisible);
    void stopTargetPulse();
    void startTargetPulse(bool caretVisible);
    void hide();

    void paint(QPainter& painter) const;

    // The on-screen state.
    QRectF caretFrame() const;
    qreal caretOpacity() const { return caretOpacity_; }
    qreal caretCornerRadius() const { return caretRadius_; }
    bool isGliding() const { return glideAnimation_.state() == QAbstractAnimation::Running; }
    qreal pulseOpacity() const;
    qreal pulseScale() const;
    QRectF pulseFrame() const { return pulseFrame_; }
    std::optional<int> activePulsingTargetIndex() const { return activePulsingTargetIndex_; }
    const std::optional<TrainingCaretTarget>& previousTarget() const { return previousTarget_; }

private:
    std::function<void()> repaint_;
    QVariantAnimation glideAnimation_;
    QVariantAnimation pulseAnimation_;  // 0 → 1 from the start state to the end state
    QRectF caretFrame_;
    qreal caretOpacity_ = 0;
    qreal caretRadius_ = 1;
    QRectF pulseFrame_;
    // The pulse's start and end (opacity, scale); at rest it shows its end state.
    qreal pulseFromOpacity_ = 0, pulseToOpacity_ = 0, pulseFromScale_ = 1, pulseToScale_ = 1;
    std::optional<TrainingCaretTarget> previousTarget_;
    std::optional<int> activePulsingTargetIndex_;
    std::optional<bool> lastPulseCaretVisible_;
};

}  // namespace tarnwick
