#include "ui/results/GauntletResultsHero.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick::GauntletResultsHero {

using results_paint::paintText;
using results_paint::spaced;
using results_paint::textWidth;
using results_paint::toQString;
using results_paint::wrappedText;

namespace {

struct ClearTimeFonts {
    QFont caption = spaced(tokens::system10Medium(), 1);
    QFont clock = spaced(tokens::mono64Heavy(), -1.92);
    QFont arrow = tokens::system10Semibold();
    QFont change = tokens::mono14Bold();
    ClearTimeFonts() { arrow.setWeight(QFont::Bold); }
};

QColor speedChangeColor(TrainingResultsFigures::SpeedChangeTone tone) {
    switch (tone) {
        case TrainingResultsFigures::SpeedChangeTone::faster: return tokens::green();
        case TrainingResultsFigures::SpeedChangeTone::slower: return tokens::yellow();
        case TrainingResultsFigures::SpeedChangeTone::same: return tokens::white40();
    }
    return tokens::white40();
}

// The width of the clear time's column: its caption, clock and change line.
qreal clearTimeWidth(const Inputs& inputs) {
    const ClearTimeFonts fonts;
    qreal width = textWidth(fonts.caption, QStringLiteral("CLEAR TIME"));
    width = std::max(width, textWidth(fonts.clock, toQString(TrainingResultsFigures::formatClock(
                                                       TrainingResultsFigures::clearTimeMs(inputs.result)))));
    if (const auto line = TrainingResultsFigures::speedChangeLine(inputs.result, inputs.lastSession)) {
        width = std::max(width, symbolSide(fonts.arrow) + 3 + textWidth(fonts.change, toQString(line->text)));
    }
    return std::ceil(width);
}

void paintClearTime(QPainter& painter, qreal left, const Inputs& inputs) {
    const ClearTimeFonts fonts;
    const auto line = TrainingResultsFigures::speedChangeLine(inputs.result, inputs.lastSession);
    const qreal captionHeight = QFontMetricsF(fonts.caption).height();
    const qreal clockHeight = QFontMetricsF(fonts.clock).height();
    const qreal changeHeight = QFontMetricsF(fonts.change).height();
    const qreal height = captionHeight + 4 + clockHeight + (line ? 4 + changeHeight : 0);
    qreal y = (210 - height) / 2;
    paintText(painter, QRectF(left, y, 300, captionHeight), fonts.caption, tokens::white35(), QStringLiteral("CLEAR TIME"));
    y += captionHeight + 4;
    const QString clock = toQString(TrainingResultsFigures::formatClock(TrainingResultsFigures::clearTimeMs(inputs.result)));
    const QRectF clockRect(left, y, textWidth(fonts.clock, clock) + 4, clockHeight);
    QLinearGradient fill(0, clockRect.top(), 0, clockRect.bottom());
    fill.setColorAt(0, tokens::white95());
    fill.setColorAt(1, tokens::white50());
    painter.setFont(fonts.clock);
    painter.setPen(QPen(QBrush(fill), 1));
    painter.drawText(clockRect, Qt::AlignLeft | Qt::AlignVCenter, clock);
    if (!line) return;
    y += clockHeight + 4;
    const QColor color = speedChangeColor(line->tone);
    const qreal side = symbolSide(fonts.arrow);
    paintSymbol(painter, QRectF(left, y + (changeHeight - side) / 2, side, side),
                line->isFaster() ? "arrow.up" : "arrow.down", color);
    paintText(painter, QRectF(left + side + 3, y, 400, changeHeight), fonts.change, color, toQString(line->text));
}

void paintCopy(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    const QFont headlineFont = tokens::system20Semibold();
    const QFont insightFont = tokens::system13Medium();
    const qreal headlineHeight = QFontMetricsF(headlineFont).height();
    const qreal insightLine = QFontMetricsF(insightFont).height() + 4;
    const qreal insightWidth = std::min<qreal>(rect.width(), 420);
    const QStringList insight = wrappedText(toQString(inputs.config.insight), insightFont, insightWidth, 3)
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const bool subline = !inputs.config.subline.empty();
    const qreal headlines = headlineHeight + (subline ? 4 + headlineHeight : 0);
    const qreal insightHeight = insight.isEmpty() ? 0 : static_cast<qreal>(insight.size()) * insightLine - 4;
    qreal y = rect.top() + (rect.height() - headlines - 10 - insightHeight) / 2;
    painter.save();
    painter.setOpacity(inputs.coachOpacity);
    const auto line = [&](const std::string& text) {
        paintText(painter, QRectF(rect.left(), y, rect.width(), headlineHeight), headlineFont, tokens::white92(),
                  QFontMetricsF(headlineFont).elidedText(toQString(text), Qt::ElideRight, rect.width()));
        y += headlineHeight;
    };
    line(inputs.config.headline);
    if (subline) {
        y += 4;
        line(inputs.config.subline);
    }
    y += 10;
    painter.setOpacity(inputs.insightOpacity);
    for (const QString& text : insight) {
        paintText(painter, QRectF(rect.left(), y, insightWidth, insightLine - 4), insightFont, tokens::white45(), text);
        y += insightLine;
    }
    painter.restore();
}

}  // namespace

void paint(QPainter& painter, const Inputs& inputs) {
    // The hero row: clear time, a hairline, then the verdict copy; 210 high.
    const qreal clearLeft = 40;
    const qreal copyLeft = clearLeft + clearTimeWidth(inputs);
    if (inputs.heroShown) {
        painter.save();
        painter.setOpacity(inputs.heroOpacity);
        paintClearTime(painter, clearLeft, inputs);
        painter.restore();
    }
    if (inputs.deltaShown) {
        painter.save();
        painter.setOpacity(inputs.deltaOpacity);
        painter.fillRect(QRectF(copyLeft + 16, 24, 1, 210 - 48), tokens::white08());
        painter.restore();
    }
    if (inputs.coachShown) paintCopy(painter, QRectF(copyLeft + 32, 0, inputs.viewWidth - copyLeft - 32 - 40, 210), inputs);
}

}  // namespace tarnwick::GauntletResultsHero
