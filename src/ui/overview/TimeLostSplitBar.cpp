#include "ui/overview/TimeLostSplitBar.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

TimeLostSplitBar::TimeLostSplitBar(double cleanMs, double lostMs, double lostPct, QWidget* parent)
    : QWidget(parent), cleanMs_(cleanMs), lostMs_(lostMs), lostPct_(lostPct) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(cleanText() + QStringLiteral(", ") + lostText() + QStringLiteral(" lost"));
}

void TimeLostSplitBar::setFigures(double cleanMs, double lostMs, double lostPct) {
    if (sameOverviewFigure(cleanMs, cleanMs_) && sameOverviewFigure(lostMs, lostMs_) &&
        sameOverviewFigure(lostPct, lostPct_)) {
        return;
    }
    cleanMs_ = cleanMs;
    lostMs_ = lostMs;
    lostPct_ = lostPct;
    setAccessibleName(cleanText() + QStringLiteral(", ") + lostText() + QStringLiteral(" lost"));
    update();
}

std::pair<double, double> TimeLostSplitBar::segmentWidths(double cleanMs, double lostMs, double width) {
    const double total = cleanMs + lostMs;
    const double fraction = total > 0 ? lostMs / total : 0;
    const double minimum = fraction > 0 ? 2 : 0;
    const double lost = std::max(minimum, fraction * width);
    return {std::max(0.0, width - lost), lost};
}

QString TimeLostSplitBar::cleanText() const {
    return overviewQText(formatCompactDuration(cleanMs_ / 1000) + " clean");
}

QString TimeLostSplitBar::lostText() const { return overviewQText(overview::percentText(lostPct_)); }

QSize TimeLostSplitBar::sizeHint() const {
    return {160, 6 + 4 + int(std::ceil(QFontMetricsF(tokens::system10Medium()).height()))};
}

QSize TimeLostSplitBar::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TimeLostSplitBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, 0, width(), 6);
    const auto [clean, lost] = segmentWidths(cleanMs_, lostMs_, bar.width());
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(bar, 3, 3);
    painter.setClipPath(clip);
    painter.fillRect(QRectF(0, 0, clean, 6), tokens::withOpacity(tokens::teal(), 0.3));
    painter.fillRect(QRectF(clean, 0, lost, 6), tokens::withOpacity(tokens::orange(), 0.7));
    painter.restore();

    painter.setFont(tokens::system10Medium());
    const QRectF legend(0, 10, width(), height() - 10);
    painter.setPen(tokens::withOpacity(tokens::teal(), 0.5));
    painter.drawText(legend, Qt::AlignLeft | Qt::AlignVCenter, cleanText());
    painter.setPen(tokens::withOpacity(tokens::orange(), 0.7));
    painter.drawText(legend, Qt::AlignRight | Qt::AlignVCenter, lostText());
}

}  // namespace tarnwick
