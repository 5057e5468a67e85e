#include "ui/keyboard/KeyboardToolbarLegend.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {
namespace {

struct LegendEntry {
    const char* text;
    QColor color;
};

const LegendEntry kLegendEntries[] = {
    {"Good", QColor(56, 178, 172)}, {"Moderate", QColor(236, 201, 75)}, {"Weak", QColor(237, 137, 54)}};

QFont legendFont() {
    return tokens::system10Medium();
}

}  // namespace

KeyboardToolbarLegend::KeyboardToolbarLegend(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("keyboardToolbarLegend"));
    setAccessibleName(QString::fromUtf8(kAccessibleName));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyboardToolbarLegend::sizeHint() const {
    const QFontMetricsF metrics(legendFont());
    qreal width = metrics.horizontalAdvance(QStringLiteral("Mastery"));
    for (const auto& entry : kLegendEntries) width += 12 + 8 + 6 + metrics.horizontalAdvance(QString::fromLatin1(entry.text));
    return {static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(std::max<qreal>(metrics.height(), 8)))};
}

void KeyboardToolbarLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(legendFont());
    const QFontMetricsF metrics(p.font());
    const QColor text(255, 255, 255, 153);  // white at 60%
    const qreal middle = height() / 2.0;
    const qreal baseline = middle + (metrics.ascent() - metrics.descent()) / 2.0;
    qreal x = 0;
    p.setPen(text);
    p.drawText(QPointF(x, baseline), QStringLiteral("Mastery"));
    x += metrics.horizontalAdvance(QStringLiteral("Mastery"));
    for (const auto& entry : kLegendEntries) {
        x += 12;
        p.setPen(Qt::NoPen);
        p.setBrush(entry.color);
        p.drawEllipse(QRectF(x, middle - 4, 8, 8));
        x += 8 + 6;
        p.setPen(text);
        const QString label = QString::fromLatin1(entry.text);
        p.drawText(QPointF(x, baseline), label);
        x += metrics.horizontalAdvance(label);
    }
}

}  // namespace tarnwick
