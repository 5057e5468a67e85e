#pragma once

#include <QAbstractButton>
#include <QFont>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

#include "ui/shared/Painting.hpp"
#include "view_components/CopyState.hpp"

namespace tarnwick {

class HoverBrighten;
class PressDown;

// The three looks of the program's action buttons; each has an accent colour
// (teal, white95, yellow) for its title, symbol and outline.
enum class ActionButtonStyle { primary, secondary, yellow };

const QColor& actionButtonAccent(ActionButtonStyle style);

// The general action button: an optional symbol, the title, an optional meta text
// after a thin divider and an optional key hint, centred across the full width it
// is given. Pressing it calls `action` once unless it is disabled; a disabled
// button shows at 0.45 opacity and ignores clicks. It presses down and brightens
// on hover.
class ActionButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Content {
        Content(QString title, std::optional<QString> icon = std::nullopt,
                ActionButtonStyle style = ActionButtonStyle::primary, std::optional<QString> meta = std::nullopt,
                std::optional<QString> shortcutHint = std::nullopt)
            : title(std::move(title)), icon(std::move(icon)), style(style), meta(std::move(meta)),
              shortcutHint(std::move(shortcutHint)) {}

        QString title;
        std::optional<QString> icon;  // a symbol name
        ActionButtonStyle style = ActionButtonStyle::primary;
        std::optional<QString> meta;
        std::optional<QString> shortcutHint;
    };

    ActionButton(Content content, bool isDisabled, std::function<void()> action, QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    void setDisabled(bool disabled) { setEnabled(!disabled); }
    HoverBrighten& hover() const { return *hover_; }
    PressDown& pressDown() const { return *pressDown_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr qreal cornerRadius = 6;
    static constexpr qreal disabledOpacity = 0.45;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    qreal rowWidth() const;
    qreal rowHeight() const;
    void paintRow(QPainter& painter, const QRectF& row) const;

    Content content_;
    std::function<void()> action_;
    HoverBrighten* hover_;
    PressDown* pressDown_;
    PaintCache label_;  // the label at rest; press, hover and opacity go over it
};

// The button that copies a share image: it only shows the `CopyState` its caller
// owns ("Copy Image", "Copying…", "Copied!", "Failed") and takes no clicks while a
// copy runs or after it succeeded.
class CopyImageButton : public QAbstractButton {
    Q_OBJECT
public:
    CopyImageButton(CopyState state, ActionButtonStyle style, std::function<void()> action, QWidget* parent = nullptr);

    CopyState copyState() const { return state_; }
    void setCopyState(CopyState state);
    HoverBrighten& hover() const { return *hover_; }
    // The activity indicator's turn in [0, 1), pinned for screenshots.
    void setSpinnerPhaseForTesting(qreal phase);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr qreal cornerRadius = 6;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color) const;

    CopyState state_;
    ActionButtonStyle style_;
    std::function<void()> action_;
    HoverBrighten* hover_;
    QVariantAnimation spinner_;
    PaintCache background_;
};

// The small "Esc" keycap shown on drill screens; a label only, it installs no shortcut.
class EscKeyLabel : public QWidget {
    Q_OBJECT
public:
    explicit EscKeyLabel(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Paints the keycap into `rect` (shared with EscKeyButton).
    static void paintKeycap(QPainter& painter, const QRectF& rect);
    static QSize keycapSize();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintCache keycap_;
};

// The Esc keycap as a plain button that calls `action` and brightens on hover.
class EscKeyButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit EscKeyButton(std::function<void()> action, QWidget* parent = nullptr);
    HoverBrighten& hover() const { return *hover_; }
    QSize sizeHint() const override { return EscKeyLabel::keycapSize(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> action_;
    HoverBrighten* hover_;
    PaintCache keycap_;
};

}  // namespace tarnwick
