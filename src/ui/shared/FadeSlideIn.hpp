#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

#include "ui/shared/MotionPresets.hpp"

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace tarnwick {

// Holds one view that is either shown in place or hidden: transparent and moved
// down by `offset`. The holder keeps its layout place either way, so hiding
// moves nothing around it; a change with a timing fades and slides.
class FadeSlideIn final : public QWidget {
    Q_OBJECT
public:
    FadeSlideIn(QWidget* content, qreal offset, bool visible, QWidget* parent = nullptr);

    bool isShown() const { return visible_; }
    void setShown(bool visible, std::optional<MotionTiming> timing = std::nullopt, int delayMs = 0);
    // 1 when shown, 0 when hidden, in between while the change runs.
    qreal progress() const { return progress_; }
    QWidget* content() const { return content_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply(qreal progress);

    QPointer<QWidget> content_;
    qreal offset_;
    bool visible_;
    qreal progress_;
    QPointer<QGraphicsOpacityEffect> opacity_;  // the content's, while it fades
    QVariantAnimation* animation_;
};

}  // namespace tarnwick
