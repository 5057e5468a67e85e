#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <functional>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "ui/shared/Pills.hpp"

namespace tarnwick {

class HoverBrighten;

// `font` stepped down until `text` fits `width`, to at most `minimumScale` of its size.
QFont fontShrunkToFit(QFont font, const QString& text, qreal width, qreal minimumScale);

// The pieces of the Training tab that are controls or chips of their own; the
// tab places them over what it paints.

// A coloured label pill of a card's header: a 5-point dot and the title,
// upper-cased, in `color` on the shared tinted pill (capsule, subtle, outlined).
class TrainingFocusKindChip final : public TWTintedPill {
    Q_OBJECT
public:
    TrainingFocusKindChip(const QString& title, const QColor& color, QWidget* parent = nullptr);
    void setChip(const QString& title, const QColor& color);
    const QString& title() const { return title_; }

private:
    QString title_;
    QLabel* label_;
    QWidget* dot_;
};

// A section title of the rail, upper-cased at the bottom of its row, with a
// dashed rule on its top edge unless it is the first.
class TrainingFocusRailSection final : public QLabel {
    Q_OBJECT
public:
    TrainingFocusRailSection(const QString& title, bool isFirst, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isFirst_;
};

// One clickable row of the rail: a focus target, a watchlist pattern, or the
// cleared row that leads back to the cleared overview. It brightens under the
// pointer; the active row is filled and outlined in its accent.
class TrainingFocusRailRow final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { target, watchlist, cleared };
    struct Content {
        Kind kind = Kind::target;
        QString leading, glyph, trailing;
        bool isActive = false;
        bool operator==(const Content&) const = default;
    };

    TrainingFocusRailRow(Content content, const TrainingFocusLayoutMetrics& metrics, std::function<void()> action,
                         QWidget* parent = nullptr);
    void setContent(Content content, const TrainingFocusLayoutMetrics& metrics);
    const Content& content() const { return content_; }
    HoverBrighten& hover() const { return *hover_; }

    // What a screen reader says for a row.
    static QString accessibleNameOf(const Content& content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content content_;
    TrainingFocusLayoutMetrics metrics_;
    HoverBrighten* hover_;
};

// The rail's last row when watchlist patterns do not fit: "+", then how many
// more there are to watch. Not clickable.
class TrainingFocusRailOverflowRow final : public QLabel {
    Q_OBJECT
public:
    TrainingFocusRailOverflowRow(int hiddenCount, const TrainingFocusLayoutMetrics& metrics, QWidget* parent = nullptr);
    void setRow(int hiddenCount, const TrainingFocusLayoutMetrics& metrics);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrainingFocusLayoutMetrics metrics_;
};

// The target card's "+N more" under its recent mistypes: it opens the panel of
// all of them, and is named for screen readers by how many it adds.
class TrainingMistypeOverflowButton final : public QAbstractButton {
    Q_OBJECT
public:
    TrainingMistypeOverflowButton(std::function<void()> action, QWidget* parent = nullptr);
    void setHiddenCount(int count);
    int hiddenCount() const { return hiddenCount_; }

    static constexpr const char* kTooltip = "Show all recent mistypes";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int hiddenCount_ = 0;
    HoverBrighten* hover_;
};

// The cleared card's quiet "Drill watchlist" button: a plain label on white at
// 2 %, dimmed and disabled while there is no watchlist.
class TrainingPlainButton final : public QAbstractButton {
    Q_OBJECT
public:
    TrainingPlainButton(const QString& title, std::function<void()> action, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HoverBrighten* hover_;
};

}  // namespace tarnwick
