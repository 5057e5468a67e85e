#include "ui/shared/TrendWithAttribution.hpp"

#include <QPainter>
#include <QtMath>

#include "trends/TrendAttributionText.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/TooltipAnchor.hpp"

namespace tarnwick {
namespace {

constexpr int kTrendGlyphWidth = 16;

}  // namespace

TrendWithAttribution::TrendWithAttribution(QString symbol, QColor color, std::optional<DrillAttribution> attribution,
                                           QString id, std::optional<std::string> tooltipText, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)), id_(std::move(id)) {
    if (auto text = trendTooltipText(tooltipText, attribution)) tooltip_ = QString::fromStdString(*text);
    if (tooltip_) {
        anchor_ = new TooltipAnchor(this, *tooltip_, id_);
        connect(anchor_, &TooltipAnchor::hoveringChanged, this, [this](bool hovering) { isHovering_ = hovering; });
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TrendWithAttribution::sizeHint() const {
    return {kTrendGlyphWidth, qCeil(QFontMetricsF(tokens::system12Regular()).height())};
}

void TrendWithAttribution::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(tokens::system12Regular());
    painter.setPen(color_);
    painter.drawText(rect(), Qt::AlignCenter, symbol_);
}

}  // namespace tarnwick
