#pragma once

#include <QRectF>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>

#include "view_components/AppToast.hpp"

namespace tarnwick {

// One toast card: the tone's symbol, the text (at most three lines), an
// optional action and an optional close button in a row 312 points wide, on
// the frosted floating-chip look tinted by the tone. The close button and a
// dismissing action call `onDismiss`.
class AppToastSurface final : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kRowWidth = 312;
    static constexpr qreal kPadX = 14;
    static constexpr qreal kPadY = 10;
    static constexpr qreal kCornerRadius = 12;
    static constexpr int kCardWidth = int(kRowWidth + 2 * kPadX);

    AppToastSurface(AppToast toast, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~AppToastSurface() override;

    const AppToast& toast() const { return toast_; }
    // The glass tint's opacity for a tone.
    static qreal tintOpacity(TWStatusTone tone);

    QSize sizeHint() const override;
    // The whole card fades with this (the host's transitions).
    void setPresentationOpacity(qreal opacity);
    qreal presentationOpacity() const { return opacity_; }

    // Geometry at the current size, for tests.
    QRectF rowRect() const;
    QRectF actionButtonRect() const { return actionRect_; }
    QRectF closeButtonRect() const { return closeRect_; }
    int textLineCount() const { return visibleLines_; }
    bool textIsTruncated() const { return truncated_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Part { none, action, close };

    void layoutContent();
    Part partAt(QPointF point) const;

    AppToast toast_;
    std::function<void()> onDismiss_;
    std::unique_ptr<QTextLayout> text_;
    QString elidedLastLine_;
    int visibleLines_ = 0;
    bool truncated_ = false;
    QSizeF size_;
    QRectF symbolRect_;
    QRectF textRect_;
    QRectF actionRect_;
    QRectF closeRect_;
    qreal opacity_ = 1.0;
    Part hovered_ = Part::none;
};

}  // namespace tarnwick
