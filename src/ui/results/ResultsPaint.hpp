#pragma once

// Fonts, colours and text painting the results screen's painted parts share.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <string>

#include "results/TargetAccuracyMeasures.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "view_components/CountUpText.hpp"

namespace tarnwick::results_paint {

inline QFont sized(QFont base, int pixelSize, QFont::Weight weight) {
    base.setPixelSize(pixelSize);
    base.setWeight(weight);
    return base;
}
inline QFont mono(int pixelSize, QFont::Weight weight) { return sized(tokens::mono12Medium(), pixelSize, weight); }
inline QFont systemFont(int pixelSize, QFont::Weight weight) {
    return sized(tokens::system12Regular(), pixelSize, weight);
}

inline QColor toneColor(TargetAccuracyMeasures::AccuracyTone tone) {
    switch (tone) {
        case TargetAccuracyMeasures::AccuracyTone::teal: return tokens::teal();
        case TargetAccuracyMeasures::AccuracyTone::amber: return tokens::yellow();
        case TargetAccuracyMeasures::AccuracyTone::orange: return tokens::orange();
    }
    return tokens::orange();
}

// The surface of the rep-series cards: slate glass in 16-point continuous
// corners, outlined inside its edge in white at 8 %.
inline void paintCardSurface(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, 16), tokens::glassFill());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(insetContinuousRoundedRect(rect, 16, 1));
    painter.restore();
}

// At most `lines` lines of `text` broken at spaces to fit `width`, the last
// one elided.
inline QStringList wrappedLines(const QString& text, const QFont& font, qreal width, int lines) {
    const QFontMetricsF metrics(font);
    QStringList out;
    QString rest = text;
    while (!rest.isEmpty() && out.size() < lines) {
        if (out.size() == lines - 1 || metrics.horizontalAdvance(rest) <= width) {
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        int cut = static_cast<int>(rest.size());
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width) {
            cut = static_cast<int>(rest.lastIndexOf(' ', cut - 1));
        }
        if (cut <= 0) cut = static_cast<int>(rest.size());
        out << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    return out;
}

// A counting number's text at a frame: cut toward zero, grouped with ",".
inline QString countText(double value) { return QString::fromStdString(countUpNumberText(value, 0)); }

inline QString toQString(const std::string& text) { return QString::fromStdString(text); }

inline QFont spaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

inline qreal textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }

// `text` in `font` and `color` within `rect`.
inline void paintText(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& color, const QString& text,
                      int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
}

// At most `lines` lines of `text` wrapped into `width`, the last one elided, joined with newlines.
inline QString wrappedText(const QString& text, const QFont& font, qreal width, int lines) {
    return wrappedLines(text, font, width, lines).join('\n');
}

inline QString percentText(double accuracy) {
    return QString::fromStdString(TargetAccuracyMeasures::percentText(accuracy));
}

// A target row's value: its accuracy, or that a target never typed was not measured.
inline QString measuredText(double accuracy, int attempts) {
    return attempts >= 1 ? percentText(accuracy) : QStringLiteral("not measured");
}

// Text filled top to bottom from white to white at 70%; returns its right edge.
inline qreal paintGradientText(QPainter& painter, const QPointF& topLeft, qreal height, const QFont& font,
                               const QString& text, qreal opacity = 1) {
    const QRectF box(topLeft, QSizeF(textWidth(font, text) + 2, height));
    QLinearGradient fill(0, box.top(), 0, box.bottom());
    fill.setColorAt(0, tokens::withOpacity(Qt::white, opacity));
    fill.setColorAt(1, tokens::withOpacity(tokens::white70(), opacity));
    painter.setFont(font);
    painter.setPen(QPen(QBrush(fill), 1));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignBottom, text);
    return box.right();
}

// The glass of the standard layout's cards: 14-point corners outlined in white at 8 %.
inline void paintGlassCard(QPainter& painter, const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, 14, 14);
    painter.fillPath(path, tokens::glassFill());
    painter.setPen(QPen(tokens::white08(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace tarnwick::results_paint
