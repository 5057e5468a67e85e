#include "ui/results/StandardResultsHero.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Symbols.hpp"

namespace tarnwick::StandardResultsHero {

using results_paint::paintText;
using results_paint::spaced;
using results_paint::toQString;
using results_paint::wrappedLines;

namespace {

constexpr qreal kCoachLinePitch = 28;  // a 20-point line
constexpr qreal kCoachLineGap = 4;
// The coach block starts at 48 and may rise to the divider's top (24) when it needs the room.
constexpr qreal kCoachRoomAbove = 24;

// The width a coaching line has between `top` and `top + height`: a line beside
// the personal-best badge ends before it.
qreal coachLineWidth(const QRectF& rect, const std::optional<QRectF>& badgeRect, qreal top, qreal height) {
    qreal width = rect.width();
    if (badgeRect) {
        const QRectF badge = *badgeRect;
        if (badge.bottom() > top && badge.top() < top + height) width = std::min(width, badge.left() - 12 - rect.left());
    }
    return std::max<qreal>(0, width);
}

struct CoachLines {
    QStringList headline;
    QStringList subline;
    QStringList insight;
    qreal top = 0;
};

// The headline and the subline take a second line where the hero row has room
// for it, so that neither loses its end; the insight keeps up to three lines of
// what is left, and the block rises as far as the divider's top.
CoachLines coachLines(const QRectF& rect, const ResultsDisplayConfig& config, const std::optional<QRectF>& badge) {
    const QFont lineFont = tokens::system20Semibold();
    const QFont insightFont = tokens::system13Medium();
    const qreal insightPitch = QFontMetricsF(insightFont).lineSpacing();
    const qreal insightWidth = std::min(rect.width(), 420.0);
    const qreal floor = rect.bottom();
    const qreal highest = std::min(rect.top(), kCoachRoomAbove);
    const QString headline = toQString(config.headline);
    const QString subline = toQString(config.subline);
    const QStringList insightAll = wrappedLines(toQString(config.insight), insightFont, insightWidth, 3);
    CoachLines best;
    for (const int most : {2, 1}) {
        CoachLines lines;
        // Wrapped to the narrowest width the block's first lines have beside the badge.
        const qreal width = coachLineWidth(rect, badge, highest, rect.bottom() - highest);
        lines.headline = wrappedLines(headline, lineFont, width, most);
        if (!subline.isEmpty()) lines.subline = wrappedLines(subline, lineFont, width, most);
        const int rows = int(lines.headline.size() + lines.subline.size());
        const qreal lineHeight = rows * kCoachLinePitch + (rows - 1) * kCoachLineGap;
        const qreal insightRoom = floor - highest - lineHeight - 10;
        const int insightRows = std::clamp(int(insightRoom / insightPitch), 0, int(insightAll.size()));
        lines.insight = wrappedLines(toQString(config.insight), insightFont, insightWidth, std::max(1, insightRows));
        if (insightAll.isEmpty()) lines.insight.clear();
        const qreal height = lineHeight + (lines.insight.isEmpty() ? 0 : 10 + lines.insight.size() * insightPitch);
        lines.top = std::max(highest, std::min(rect.top(), floor - height));
        best = lines;
        // Two lines are kept only while the insight keeps all of its lines.
        if (insightRows >= int(insightAll.size())) break;
    }
    return best;
}

// The coach block's area: 32 after the hero block (40 to 340), 40 before the trailing edge.
QRectF coachArea(qreal viewWidth) { return QRectF(340 + 32, 48, viewWidth - 340 - 32 - 40, 150); }

void paintCoachLines(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    const CoachLines lines = coachLines(rect, inputs.config, inputs.badge);
    qreal y = lines.top;
    for (const QStringList* block : {&lines.headline, &lines.subline}) {
        for (const QString& line : *block) {
            paintText(painter, QRectF(rect.left(), y, coachLineWidth(rect, inputs.badge, y, kCoachLinePitch), kCoachLinePitch),
                      tokens::system20Semibold(), tokens::white92(), line);
            y += kCoachLinePitch + kCoachLineGap;
        }
    }
    if (lines.insight.isEmpty()) return;
    const qreal width = std::min(rect.width(), 420.0);
    paintText(painter, QRectF(rect.left(), y + 6, width, rect.bottom() - y - 6),
              tokens::system13Medium(), tokens::white45(), lines.insight.join('\n'), Qt::AlignLeft | Qt::AlignTop);
}

void paintCoach(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    if (!inputs.coachShown) return;
    painter.save();
    painter.setOpacity(inputs.coachOpacity);
    paintCoachLines(painter, rect, inputs);
    painter.restore();
}

}  // namespace

void paint(QPainter& painter, const Inputs& inputs) {
    const ResultsDisplayConfig& config = inputs.config;
    // Hero row, 210 high.
    const QRectF hero(40, 0, 300, 210);
    if (inputs.heroShown) {
        paintText(painter, QRectF(hero.left(), 40, hero.width(), 14), spaced(tokens::system10Medium(), 1),
                  tokens::white35(), toQString(config.heroLabel).toUpper());
        // The number is a widget of the view; the unit stands 2 after what it shows.
        const QRectF numberRect(hero.left(), 58,
                                QFontMetricsF(inputs.heroNumberFont).horizontalAdvance(inputs.heroNumberText) + 4, 80);
        if (!config.heroUnit.empty()) {
            paintText(painter, QRectF(numberRect.right() + 2, 58, 200, 80), tokens::mono28Semibold(),
                      tokens::withOpacity(tokens::white95(), 0.5), toQString(config.heroUnit),
                      Qt::AlignLeft | Qt::AlignVCenter);
        }
        const auto delta = TrainingResultsFigures::deltaVsLastSession(inputs.result, config, inputs.lastSession);
        if (delta && inputs.deltaShown) {
            painter.setOpacity(inputs.deltaOpacity);
            const QColor color = *delta >= 0 ? tokens::green() : tokens::yellow();
            QFont arrow = tokens::system10Semibold();
            arrow.setWeight(QFont::Bold);
            const qreal side = symbolSide(arrow);
            paintSymbol(painter, QRectF(hero.left(), 142 + (18 - side) / 2, side, side),
                        *delta >= 0 ? "arrow.up" : "arrow.down", color);
            paintText(painter, QRectF(hero.left() + side + 3, 142, hero.width(), 18), tokens::mono14Bold(), color,
                      toQString(TrainingResultsFigures::deltaChipLabel(*delta)));
            painter.setOpacity(1);
        }
    }
    if (inputs.deltaShown) painter.fillRect(QRectF(hero.right() + 16, 24, 1, 162), tokens::white08());
    paintCoach(painter, coachArea(inputs.viewWidth), inputs);
}

CoachRects coachRects(const ResultsDisplayConfig& config, std::optional<QRectF> badge, qreal viewWidth) {
    const QRectF rect = coachArea(viewWidth);
    const CoachLines lines = coachLines(rect, config, badge);
    const auto block = [&](qreal top, qsizetype count) {
        return QRectF(rect.left(), top, rect.width(), count * kCoachLinePitch + (count - 1) * kCoachLineGap);
    };
    CoachRects rects;
    qreal y = lines.top;
    rects.headline = block(y, lines.headline.size());
    y += lines.headline.size() * (kCoachLinePitch + kCoachLineGap);
    if (!lines.subline.isEmpty()) {
        rects.subline = block(y, lines.subline.size());
        y += lines.subline.size() * (kCoachLinePitch + kCoachLineGap);
    }
    if (!lines.insight.isEmpty()) {
        rects.insight = QRectF(rect.left(), y + 6, std::min(rect.width(), 420.0),
                               lines.insight.size() * QFontMetricsF(tokens::system13Medium()).lineSpacing());
    }
    return rects;
}

}  // namespace tarnwick::StandardResultsHero
