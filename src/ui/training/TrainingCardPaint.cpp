#include "ui/training/TrainingCardPaint.hpp"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick::training_card_paint {

qreal paintLines(QPainter& painter, qreal left, qreal top, qreal width, const QString& text, const QFont& font,
                 const QColor& color, int maxLines, qreal lineSpacing) {
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    qreal y = top;
    const int shown = std::min<int>(static_cast<int>(lines.size()), std::max(1, maxLines));
    for (int i = 0; i < shown; ++i) {
        QString part = i + 1 == shown ? text.mid(lines[static_cast<std::size_t>(i)].first)
                                      : text.mid(lines[static_cast<std::size_t>(i)].first,
                                                 lines[static_cast<std::size_t>(i)].second);
        part = metrics.elidedText(part.trimmed(), Qt::ElideRight, width);
        painter.drawText(QRectF(left, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, part);
        y += metrics.height() + lineSpacing;
    }
    return y - (shown > 0 ? lineSpacing : 0);
}

int lineCount(const QString& text, const QFont& font, qreal width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return std::max(1, lines);
}

QString grouped(std::int64_t value) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(qlonglong(value)); }

QString counted(qint64 count, const QString& one, const QString& many) {
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? one : many);
}

qreal chipWidth(const QString& title) {
    return std::ceil(QFontMetricsF(tokens::system9Medium()).horizontalAdvance(title.toUpper())) + 9 + 5 + 6 + 9;
}

void paintFocusCard(QPainter& painter, const QRectF& rect, const QColor& accent, bool dashed) {
    const QPainterPath shape = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 14);
    painter.fillPath(shape, QColor(30, 40, 45, int(0.45 * 255)));
    QRadialGradient glow(rect.topRight(), 380);
    glow.setColorAt(0, tokens::withOpacity(accent, 0.08));
    glow.setColorAt(1, Qt::transparent);
    painter.fillPath(shape, glow);
    QPen pen(tokens::withOpacity(accent, 0.18), 1);
    if (dashed) pen.setDashPattern({5, 4});
    painter.setPen(pen);
    painter.drawPath(shape);
}

void paintMiniCard(QPainter& painter, const QRectF& rect, const QString& title) {
    QPainterPath path;
    path.addRoundedRect(rect, 10, 10);
    painter.fillPath(path, tokens::white02());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.drawPath(path);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rect.adjusted(14, 12, -14, 0), Qt::AlignLeft | Qt::AlignTop, title.toUpper());
}

}  // namespace tarnwick::training_card_paint
