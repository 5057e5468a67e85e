#include "ui/training/TrainingTargetCard.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/Symbols.hpp"
#include "ui/training/TrainingFocusDrillHelp.hpp"
#include "ui/training/TrainingFocusViews.hpp"

namespace tarnwick::TrainingTargetCard {

using training_card_paint::chipWidth;
using training_card_paint::grouped;
using training_card_paint::kMiniInset;
using training_card_paint::kMiniTitleBlock;
using training_card_paint::lineCount;
using training_card_paint::paintFocusCard;
using training_card_paint::paintLines;
using training_card_paint::paintMiniCard;

namespace {

constexpr qreal kActionButtonHeight = 40;
constexpr qreal kMistypeRowHeight = 30;
constexpr qreal kMistypeRowSpacing = 7;

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

QColor kindAccent(TrainingFocusTarget::Kind kind) {
    return kind == TrainingFocusTarget::Kind::move ? rgb(66, 153, 225) : rgb(56, 178, 172);
}

QFont semibold(QFont font) {
    font.setWeight(QFont::DemiBold);
    return font;
}

// "out of 1,234 times typed", breaking only after the count: a narrow column
// reads "out of 1,234" over "times typed", never a word alone.
QString timesTypedText(const TrainingFocusTarget& target) {
    return QStringLiteral("out of\u00A0") + grouped(target.count) + QStringLiteral(" times\u00A0typed");
}

QString headlineFigureRate(double rate) { return QString::asprintf("%.1f", rate) + QStringLiteral("%"); }

// The header: the kind chip is a widget of the tab; the rank is painted after it.
void paintRank(QPainter& painter, const Geometry& g, const Content& content, TrainingCardTextRegions* regions) {
    const TrainingFocusTarget& target = content.target;
    const qreal chip = chipWidth(chipTitle(target.kind));
    const QString rank = QStringLiteral("Rank %1 of %2").arg(target.rank).arg(content.targetCount);
    const QRectF rankRect(g.header.left() + chip + 12, g.header.top(), std::max<qreal>(0, g.header.width() - chip - 12), 20);
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(rankRect, Qt::AlignLeft | Qt::AlignVCenter, rank.toUpper());
    if (regions) {
        regions->push_back({rankRect, rank});
        regions->push_back({g.headline, QString::fromStdString(target.glyph) + QStringLiteral(", ") +
                                            QString::fromStdString(trainingEvidenceSummary(target))});
    }
}

// The headline: the glyph and how often it goes wrong.
void paintHeadline(QPainter& painter, const Geometry& g, const TrainingFocusTarget& target) {
    const QString glyph = QString::fromStdString(target.glyph);
    const QFont glyphFont = fontShrunkToFit(tokens::mono38Light(), glyph, g.headline.width(), 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    painter.setFont(glyphFont);
    painter.setPen(rgb(111, 255, 233));
    const qreal glyphWidth = std::min(glyphMetrics.horizontalAdvance(glyph), g.headline.width());
    painter.drawText(QRectF(g.headline.left(), g.headline.top(), g.headline.width(), glyphMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, glyphMetrics.elidedText(glyph, Qt::ElideRight, g.headline.width()));
    const qreal figureLeft = g.stackedHeadline ? g.headline.left() : g.headline.left() + glyphWidth + 16;
    const qreal figureWidth = std::max<qreal>(1, g.headline.right() - figureLeft);
    const qreal baseline = g.stackedHeadline
                               ? g.headline.top() + glyphMetrics.height() + 8 + QFontMetricsF(tokens::system18Regular()).ascent()
                               : g.headline.top() + (glyphMetrics.height() + glyphMetrics.ascent() - glyphMetrics.descent()) / 2;
    if (target.count < 1) {
        const QString text = QString::fromStdString(trainingEvidenceSummary(target));
        painter.setFont(fontShrunkToFit(tokens::system18Regular(), text, figureWidth, 0.8));
        painter.setPen(tokens::white60());
        painter.drawText(QPointF(figureLeft, baseline),
                         QFontMetricsF(painter.font()).elidedText(text, Qt::ElideRight, figureWidth));
    } else {
        const QString verb = QString::fromStdString(trainingEvidenceVerb(target.kind)) + QStringLiteral(" ");
        const QString rate = headlineFigureRate(target.rate);
        const QString rest = QStringLiteral(" of the time");
        const QFont font = fontShrunkToFit(tokens::system18Regular(), verb + rate + rest, figureWidth, 0.8);
        const QFontMetricsF fm(font);
        painter.setFont(font);
        qreal x = figureLeft;
        painter.setPen(tokens::white95());
        painter.drawText(QPointF(x, baseline), verb);
        x += fm.horizontalAdvance(verb);
        painter.setPen(tokens::orange());
        painter.drawText(QPointF(x, baseline), rate);
        x += fm.horizontalAdvance(rate);
        painter.setPen(tokens::white95());
        painter.drawText(QPointF(x, baseline), fm.elidedText(rest, Qt::ElideRight, std::max<qreal>(0, figureLeft + figureWidth - x)));
    }
}

// The 14-day misses of a typed target, from the top of `content`; returns where they end.
qreal paintMisses(QPainter& painter, const QRectF& content, const TrainingFocusTarget& target) {
    qreal y = content.top();
    const QString misses = grouped(target.errorCount);
    const QString word = target.errorCount == 1 ? QStringLiteral("miss") : QStringLiteral("misses");
    const QFont wordFont = semibold(tokens::system12p5Regular());
    const qreal wordWidth = QFontMetricsF(wordFont).horizontalAdvance(word);
    const QFont countFont = fontShrunkToFit(tokens::mono32Medium(), misses, content.width(), 0.62);
    const QFontMetricsF countMetrics(countFont);
    painter.setFont(countFont);
    painter.setPen(tokens::white95());
    painter.drawText(QRectF(content.left(), y, content.width(), countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     misses);
    painter.setFont(wordFont);
    if (countMetrics.horizontalAdvance(misses) + 7 + wordWidth <= content.width()) {
        const qreal countBaseline = y + (countMetrics.height() + countMetrics.ascent() - countMetrics.descent()) / 2;
        painter.drawText(QPointF(content.left() + countMetrics.horizontalAdvance(misses) + 7, countBaseline), word);
        y += countMetrics.height();
    } else {
        y += countMetrics.height() + 2;
        painter.drawText(QRectF(content.left(), y, content.width(), QFontMetricsF(wordFont).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, word);
        y += QFontMetricsF(wordFont).height();
    }
    y = paintLines(painter, content.left(), y + 10, content.width(),
                   timesTypedText(target),
                   tokens::system12p5Regular(), tokens::white60(), 2);
    const QFontMetricsF small(tokens::mono10Medium());
    const qreal clockSide = small.height() * 0.9;
    paintSymbol(painter, QRectF(content.left(), y + 10 + (small.height() - clockSide) / 2, clockSide, clockSide),
                "clock", tokens::white40());
    painter.setFont(tokens::mono10Medium());
    painter.setPen(tokens::white40());
    painter.drawText(QRectF(content.left() + clockSide + 5, y + 10, content.width() - clockSide - 5, small.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("last 14 days"));
    y += 10 + small.height();
    return y;
}

// The recent mistypes from 10 under `y` down, as many rows as fit; the "+N
// more" after them is a button of the tab's own.
void paintMistypes(QPainter& painter, const QRectF& content, qreal y,
                   const std::vector<TrainingFocusMistypePair>& pairs, TrainingCardTextRegions* regions) {
    y += 10;
    painter.setFont(tokens::system9Medium());
    painter.setPen(tokens::white25());
    const qreal headingHeight = QFontMetricsF(tokens::system9Medium()).height();
    painter.drawText(QRectF(content.left(), y, content.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Recent mistypes").toUpper());
    y += headingHeight + kMistypeRowSpacing;
    const int limit = fittingRowCount(content.bottom() - y, kMistypeRowHeight, kMistypeRowSpacing);
    const auto rows = splitVisibleRows(limit, pairs);
    if (regions && !rows.shown.empty()) {
        QStringList shown;
        for (const auto& pair : rows.shown) {
            shown << QString::fromStdString(pair.mistyped) + QStringLiteral(" → ") +
                         QString::fromStdString(pair.corrected);
        }
        const qreal height = static_cast<qreal>(rows.shown.size()) * (kMistypeRowHeight + kMistypeRowSpacing);
        regions->push_back({QRectF(content.left(), y, content.width(), height - kMistypeRowSpacing),
                            QStringLiteral("Recent mistypes: ") + shown.join(QStringLiteral(", "))});
    }
    for (const auto& pair : rows.shown) {
        const QRectF row(content.left(), y, content.width(), kMistypeRowHeight);
        const QPainterPath path = continuousRoundedRect(row, 7);
        painter.fillPath(path, tokens::white04());
        painter.setFont(tokens::mono12Medium());
        const QFontMetricsF fm(tokens::mono12Medium());
        const QString typed = QString::fromStdString(pair.mistyped);
        const QString fixed = QString::fromStdString(pair.corrected);
        const qreal half = (row.width() - 14 - 20) / 2;
        painter.setPen(tokens::coral());
        painter.drawText(QRectF(row.left() + 7, row.top(), half, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         fm.elidedText(typed, Qt::ElideRight, half));
        painter.setPen(tokens::white40());
        painter.drawText(QRectF(row.left() + 7 + half, row.top(), 20, row.height()), Qt::AlignCenter,
                         QStringLiteral("→"));
        painter.setPen(tokens::white95());
        painter.drawText(QRectF(row.left() + 27 + half, row.top(), half, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, fm.elidedText(fixed, Qt::ElideRight, half));
        y += kMistypeRowHeight + kMistypeRowSpacing;
    }
}

// The impact column: the 14-day misses and the recent mistypes.
void paintImpact(QPainter& painter, const Geometry& g, const Content& card, TrainingCardTextRegions* regions) {
    const TrainingFocusTarget& target = card.target;
    paintMiniCard(painter, g.impact, QStringLiteral("Real-world impact"));
    const QRectF content = g.impact.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
    if (regions) {
        const QString impact = target.count < 1
                                   ? QStringLiteral("Recent evidence is still loading. Tarnwick will add the 14-day "
                                                    "impact once this target has been observed.")
                                   : QString::fromStdString(trainingEvidenceCountSummary(target)) +
                                         QStringLiteral(", last 14 days");
        regions->push_back({g.impact, QStringLiteral("Real-world impact: ") + impact});
    }
    if (target.count < 1) {
        qreal y = paintLines(painter, content.left(), content.top(), content.width(),
                             QStringLiteral("Recent evidence is still loading."), tokens::system12p5Regular(),
                             tokens::white60(), 3);
        paintLines(painter, content.left(), y + 8, content.width(),
                   QStringLiteral("Tarnwick will add the 14-day impact once this target has been observed."),
                   tokens::mono10Medium(), tokens::white40(), 8);
    } else {
        const qreal y = paintMisses(painter, content, target);
        const auto pairs = uniqueMistypePairs(card.mistypePairs);
        if (!pairs.empty()) paintMistypes(painter, content, y, pairs, regions);
    }
}

// The drill-help column: what the drill trains (a key move's movement card is a widget of the tab's instead).
void paintHelp(QPainter& painter, const Geometry& g, const TrainingFocusTarget& target,
               TrainingCardTextRegions* regions) {
    paintMiniCard(painter, g.help, QStringLiteral("Drill helps with"));
    const QRectF help = g.help.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
    const QFontMetricsF fm(tokens::system12p5Regular());
    const int lines = std::max(1, int((help.height() + 3) / (fm.height() + 3)));
    const QString helpText = QString::fromStdString(trainingFocusDrillHelpText(target));
    paintLines(painter, help.left(), help.top(), help.width(), helpText, tokens::system12p5Regular(),
               tokens::white60(), lines, 3);
    if (regions) regions->push_back({g.help, QStringLiteral("Drill helps with: ") + helpText});
}

}  // namespace

QString chipTitle(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key: return QStringLiteral("Key");
        case TrainingFocusTarget::Kind::move: return QStringLiteral("Key move");
        case TrainingFocusTarget::Kind::word: return QStringLiteral("Word");
    }
    return {};
}

QColor chipColor(TrainingFocusTarget::Kind kind) {
    switch (kind) {
        case TrainingFocusTarget::Kind::key: return rgb(79, 209, 197);
        case TrainingFocusTarget::Kind::move: return rgb(66, 153, 225);
        case TrainingFocusTarget::Kind::word: return rgb(237, 137, 54);
    }
    return rgb(79, 209, 197);
}

Geometry geometry(const QRectF& card, const TrainingFocusLayoutMetrics& m, const TrainingFocusTarget& target) {
    const qreal left = card.left() + m.cardHorizontalPadding, width = card.width() - 2 * m.cardHorizontalPadding;
    Geometry g;
    qreal y = card.top() + m.cardTopPadding;
    g.header = QRectF(left, y, width, 20);
    y += 20 + m.cardSpacing;

    // The glyph beside its figure when both fit, else above it.
    const QString glyph = QString::fromStdString(target.glyph);
    const QFont glyphFont = fontShrunkToFit(tokens::mono38Light(), glyph, width, 0.62);
    const QFontMetricsF glyphMetrics(glyphFont);
    const QString figure = QString::fromStdString(trainingEvidenceSummary(target));
    const qreal figureWidth = QFontMetricsF(tokens::system18Regular()).horizontalAdvance(figure) * 0.8;
    g.stackedHeadline = glyphMetrics.horizontalAdvance(glyph) + 16 + figureWidth > width;
    const qreal figureHeight = QFontMetricsF(tokens::system18Regular()).height();
    const qreal headlineHeight =
        g.stackedHeadline ? glyphMetrics.height() + 8 + figureHeight * std::max(1, m.headlineLineLimit)
                          : glyphMetrics.height();
    g.headline = QRectF(left, y, width, headlineHeight);
    y += headlineHeight + m.cardSpacing;

    const qreal buttonWidth = m.usesStackedActions ? width : std::min(width, m.actionButtonWidth);
    g.button = QRectF(left + width - buttonWidth, card.bottom() - m.cardBottomPadding - kActionButtonHeight, buttonWidth,
                      kActionButtonHeight);
    const qreal bottom = g.button.top() - 2 - m.cardSpacing;
    const qreal rowHeight = std::max<qreal>(0, bottom - y);
    const qreal impactWidth = std::min(width, m.miniCardFrequencyWidth);
    g.impact = QRectF(left, y, impactWidth, rowHeight);
    g.help = QRectF(left + impactWidth + 12, y, std::max<qreal>(0, width - impactWidth - 12), rowHeight);
    return g;
}

void paint(QPainter& painter, const QRectF& card, const TrainingFocusLayoutMetrics& m, const Content& content,
           TrainingCardTextRegions* regions) {
    const auto g = geometry(card, m, content.target);
    paintFocusCard(painter, card, kindAccent(content.target.kind), false);
    paintRank(painter, g, content, regions);
    paintHeadline(painter, g, content.target);
    paintImpact(painter, g, content, regions);
    if (!content.showsMovementCard) paintHelp(painter, g, content.target, regions);
    // The action row's drill button is a widget of the tab's.
}

std::optional<MistypeLayout> mistypeLayout(const QRectF& card, const TrainingFocusLayoutMetrics& m,
                                           const TrainingFocusTarget& target,
                                           const std::vector<TrainingFocusMistypePair>& mistypePairs) {
    if (target.count < 1) return std::nullopt;
    const auto pairs = uniqueMistypePairs(mistypePairs);
    if (pairs.empty()) return std::nullopt;
    // The same walk down the impact column as the paint.
    const auto g = geometry(card, m, target);
    const QRectF content = g.impact.adjusted(kMiniInset, kMiniTitleBlock, -kMiniInset, -12);
    const QString misses = grouped(target.errorCount);
    const QFontMetricsF countMetrics(fontShrunkToFit(tokens::mono32Medium(), misses, content.width(), 0.62));
    const QFont wordFont = semibold(tokens::system12p5Regular());
    const QString word = target.errorCount == 1 ? QStringLiteral("miss") : QStringLiteral("misses");
    qreal y = content.top();
    if (countMetrics.horizontalAdvance(misses) + 7 + QFontMetricsF(wordFont).horizontalAdvance(word) <= content.width()) {
        y += countMetrics.height();
    } else {
        y += countMetrics.height() + 2 + QFontMetricsF(wordFont).height();
    }
    y += 10 + std::min(2, lineCount(timesTypedText(target),
                                    tokens::system12p5Regular(), content.width())) *
                  QFontMetricsF(tokens::system12p5Regular()).height();
    y += 10 + QFontMetricsF(tokens::mono10Medium()).height();
    y += 10 + QFontMetricsF(tokens::system9Medium()).height() + kMistypeRowSpacing;
    MistypeLayout result;
    result.rows = splitVisibleRows(fittingRowCount(content.bottom() - y, kMistypeRowHeight, kMistypeRowSpacing), pairs);
    if (result.rows.hidden > 0) {
        y += static_cast<qreal>(result.rows.shown.size()) * (kMistypeRowHeight + kMistypeRowSpacing);
        result.overflow = QRectF(content.left(), y, content.width(), kMistypeRowHeight);
    }
    return result;
}

}  // namespace tarnwick::TrainingTargetCard
