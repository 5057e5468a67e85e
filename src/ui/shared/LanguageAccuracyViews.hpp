#pragma once

#include <QWidget>

#include <vector>

#include "overview/LanguageAccuracyRow.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

// The accuracy card's tooltip content: one line per typing language, or
// "No words tracked yet"; the floating window puts it on the material in a
// rounded frame (its popover look).
class LanguageAccuracyTooltipContent final : public QWidget {
    Q_OBJECT
public:
    explicit LanguageAccuracyTooltipContent(std::vector<LanguageAccuracyRow> rows, QWidget* parent = nullptr);

    void setRows(std::vector<LanguageAccuracyRow> rows);
    // The lines shown, top to bottom.
    QStringList lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The least width of the panel, its padding included.
    static constexpr int kMinimumWidth = 200;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<LanguageAccuracyRow> rows_;
};

// The active typing languages as small teal pills; nothing (and no space) for
// fewer than two.
class LanguagePillRow final : public QWidget {
    Q_OBJECT
public:
    LanguagePillRow(std::vector<LanguageCode> languages, qreal spacing, QWidget* parent = nullptr);

    void setLanguages(std::vector<LanguageCode> languages);
    // The labels' colour; white at 80 % unless set (light surfaces need a dark one).
    void setTextColor(const QColor& color);
    const QStringList& labels() const { return labels_; }
    // Each pill's rectangle, left to right.
    std::vector<QRectF> pillRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList labels_;
    qreal spacing_;
    QColor textColor_;
};

}  // namespace tarnwick
