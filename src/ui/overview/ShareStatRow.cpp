#include "ui/overview/ShareStatRow.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

ShareStatRow::ShareStatRow(std::vector<ShareStatItem> items, QWidget* parent) : QWidget(parent), items_(std::move(items)) {
    setAccessibleName(ShareStatRow::accessibleText(items_));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

qreal ShareStatRow::rowHeight() {
    return QFontMetricsF(tokens::mono13Medium()).height() + 2 + QFontMetricsF(tokens::system9Medium()).height();
}

qreal ShareStatRow::naturalWidth(const std::vector<ShareStatItem>& items) {
    const QFontMetricsF values(tokens::mono13Medium());
    const QFontMetricsF labels(tokens::system9Medium());
    qreal total = 0;
    for (const auto& item : items) {
        total += std::max(values.horizontalAdvance(item.value), labels.horizontalAdvance(item.label.toUpper()));
    }
    return total + 20.0 * std::max<int>(0, int(items.size()) - 1);
}

QSize ShareStatRow::sizeHint() const {
    return {int(std::ceil(naturalWidth(items_))), int(std::ceil(rowHeight()))};
}

void ShareStatRow::paint(QPainter& painter, const QRectF& rect, const std::vector<ShareStatItem>& items,
                         bool leading) {
    if (items.empty()) return;
    const QFont& valueFont = tokens::mono13Medium();
    const QFont& labelFont = tokens::system9Medium();
    const QFontMetricsF values(valueFont);
    const QFontMetricsF labels(labelFont);
    std::vector<qreal> widths;
    qreal total = 20.0 * (items.size() - 1);
    for (const auto& item : items) {
        widths.push_back(std::max(values.horizontalAdvance(item.value), labels.horizontalAdvance(item.label.toUpper())));
        total += widths.back();
    }
    // Too wide: every column gets an equal share and its texts are cut.
    if (total > rect.width()) {
        const qreal share = std::max<qreal>(0, (rect.width() - 20.0 * (items.size() - 1)) / items.size());
        std::fill(widths.begin(), widths.end(), share);
        total = rect.width();
    }
    qreal x = leading ? rect.left() : rect.center().x() - total / 2;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const qreal w = widths[i];
        painter.setFont(valueFont);
        painter.setPen(heroWhite(0.70));
        drawElidedText(painter, QRectF(x, rect.top(), w, values.height()), Qt::AlignHCenter | Qt::AlignTop,
                       items[i].value);
        painter.setFont(labelFont);
        painter.setPen(heroWhite(0.35));
        drawElidedText(painter, QRectF(x, rect.top() + values.height() + 2, w, labels.height()),
                       Qt::AlignHCenter | Qt::AlignTop, items[i].label.toUpper());
        x += w + 20;
    }
}

void ShareStatRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter, QRectF(rect()), items_);
}

QString ShareStatRow::accessibleText(const std::vector<ShareStatItem>& items) {
    QStringList parts;
    for (const auto& item : items) parts << item.label + QStringLiteral(": ") + item.value;
    return parts.join(QStringLiteral(", "));
}

}  // namespace tarnwick
