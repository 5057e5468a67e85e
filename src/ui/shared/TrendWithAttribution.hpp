#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "models/records/DrillRecords.hpp"

namespace tarnwick {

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

    // Where the program's floating tooltips hook in: called with the anchor,
    // its text and id when the pointer enters (true) or leaves (false). Until
    // one is set, the glyph carries a plain widget tooltip.
    using TooltipPresenter = std::function<void(QWidget* anchor, const QString& text, const QString& id, bool hovering)>;
    static void setTooltipPresenter(TooltipPresenter presenter);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool hovering);

    QString symbol_;
    QColor color_;
    QString id_;
    std::optional<QString> tooltip_;
    bool isHovering_ = false;
};

}  // namespace tarnwick
