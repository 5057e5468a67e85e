#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {

class TooltipAnchor;

// A one-glyph trend sign beside a problem word. Hovering it explains the
// trend: the given tooltip text, else how the word's pattern fared since its
// drill; with neither the glyph has no tooltip.
class TrendWithAttribution final : public QWidget {
    Q_OBJECT
public:
    TrendWithAttribution(QString symbol, QColor color, std::optional<DrillAttribution> attribution, QString id,
                         std::optional<std::string> tooltipText = std::nullopt, QWidget* parent = nullptr);

    // The tooltip's text, or none when the glyph shows no tooltip.
    const std::optional<QString>& tooltipText() const { return tooltip_; }
    const QString& anchorId() const { return id_; }
    bool isHovering() const { return isHovering_; }

    // The program's own tooltip over the glyph; null without a tooltip text.
    TooltipAnchor* tooltipAnchor() const { return anchor_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    QString id_;
    std::optional<QString> tooltip_;
    TooltipAnchor* anchor_ = nullptr;
    bool isHovering_ = false;  // follows the anchor
};

}  // namespace tarnwick
