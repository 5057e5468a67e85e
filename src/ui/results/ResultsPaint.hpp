#pragma once

// Fonts and colours the results screen's painted parts share.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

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

}  // namespace tarnwick::results_paint
