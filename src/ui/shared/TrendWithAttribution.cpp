#include "ui/shared/TrendWithAttribution.hpp"

#include <QPainter>
#include <QtMath>

#include "shared/TrendAttributionText.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {
namespace {

constexpr int kTrendGlyphWidth = 16;

TrendWithAttribution::TooltipPresenter& trendTooltipPresenter() {
    static TrendWithAttribution::TooltipPresenter presenter;
    return presenter;
}

}  // namespace

TrendWithAttribution::TrendWithAttribution(QString symbol, QColor color, std::optional<DrillAttribution> attribution,
                                           QString id, std::optional<std::string> tooltipText, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), color_(std::move(color)), id_(std::move(id)) {
    if (auto text = trendTooltipText(tooltipText, attribution)) tooltip_ = QString::fromStdString(*text);
    if (tooltip_ && !trendTooltipPresenter()) setToolTip(*tooltip_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TrendWithAttribution::setTooltipPresenter(TooltipPresenter presenter) {
    trendTooltipPresenter() = std::move(presenter);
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

void TrendWithAttribution::setHovering(bool hovering) {
    if (!tooltip_ || hovering == isHovering_) return;
    isHovering_ = hovering;
    if (const auto& presenter = trendTooltipPresenter()) presenter(this, *tooltip_, id_, hovering);
}

void TrendWithAttribution::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void TrendWithAttribution::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

}  // namespace tarnwick
