#include "ui/results/GauntletResultCards.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/shared/Cards.hpp"
#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick {

// Names here are distinct: the UI library is built in unity batches.
namespace {

namespace G = GauntletResultFigures;

QColor gcWhite(qreal opacity) { return tokens::withOpacity(Qt::white, opacity); }
QString gcText(const std::string& text) { return QString::fromStdString(text); }
qreal gcHeight(const QFont& font) { return QFontMetricsF(font).height(); }
qreal gcWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }


// Text on one line from `left`, centred on the line box; returns its right edge.
qreal gcLine(QPainter* painter, qreal left, qreal top, qreal height, const QFont& font, const QColor& color,
             const QString& text) {
    const qreal width = gcWidth(font, text);
    if (painter) {
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(QRectF(left, top, width + 2, height), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    return left + width;
}

// The card's title: upper case, system 11 medium with 0.66 tracking, as every card header.
qreal gcHeader(QPainter& painter, const QRectF& inner, const QString& title) {
    QFont font = tokens::system11Medium();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.66);
    const qreal height = gcHeight(font);
    gcLine(&painter, inner.left(), inner.top(), height, font, gcWhite(0.40), title.toUpper());
    return height;
}

void gcStuckOn(QPainter& painter, const QRectF& inner, const DrillResult& result) {
    qreal y = inner.top() + gcHeader(painter, inner, QStringLiteral("STUCK ON")) + 8;
    if (!result.gauntletHardestWord) {
        const QFont font = results_paint::mono(20, QFont::Bold);
        gcLine(&painter, inner.left(), y, gcHeight(font), font, tokens::teal(), QStringLiteral("Clean run"));
        return;
    }
    const QFont wordFont = results_paint::mono(24, QFont::Bold);
    const QString word = QFontMetricsF(wordFont).elidedText(gcText(*result.gauntletHardestWord), Qt::ElideRight,
                                                           inner.width());
    gcLine(&painter, inner.left(), y, gcHeight(wordFont), wordFont, gcWhite(0.95), word);
    y += gcHeight(wordFont) + 8;

    const QFont countFont = results_paint::mono(12, QFont::Medium);
    const qreal countHeight = gcHeight(countFont);
    qreal x = gcLine(&painter, inner.left(), y, countHeight, countFont, gcWhite(0.50),
                     gcText(G::resetsText(result.gauntletHardestWordResetCount.value_or(0))));
    x = gcLine(&painter, x + 6, y, countHeight, countFont, gcWhite(0.20), QStringLiteral("·"));
    if (result.gauntletHardestWordTopErrorKey) {
        gcLine(&painter, x + 6, y, countHeight, countFont, gcWhite(0.50),
               gcText(*result.gauntletHardestWordTopErrorKey).toUpper());
    }
    y += countHeight + 8;

    const auto others = G::otherStuckWords(result);
    if (others.empty()) return;
    painter.fillRect(QRectF(inner.left(), y, inner.width(), 1), gcWhite(0.06));
    y += 1 + 8;
    const QFont otherFont = results_paint::mono(10, QFont::Medium);
    for (std::size_t i = 0; i < std::min<std::size_t>(others.size(), 2); ++i) {
        const QString line = gcText(others[i].word + " · " + G::resetsText(others[i].resets));
        gcLine(&painter, inner.left(), y, gcHeight(otherFont), otherFont, gcWhite(0.22),
               QFontMetricsF(otherFont).elidedText(line, Qt::ElideRight, inner.width()));
        y += gcHeight(otherFont) + 3;
    }
}

void gcSplits(QPainter& painter, const QRectF& inner, const DrillResult& result) {
    const qreal top = inner.top() + gcHeader(painter, inner, QStringLiteral("CHECKPOINT SPLITS")) + 8;
    const auto columns = G::splitColumns(result);
    if (columns.empty()) return;
    const qreal bottom = top + 105;
    const auto count = static_cast<qreal>(columns.size());
    const qreal width = (inner.width() - 8 * (count - 1)) / count;
    const QFont clockFont = results_paint::mono(9, QFont::Medium);
    const QFont labelFont = results_paint::systemFont(9, QFont::Medium);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& column = columns[i];
        const qreal left = inner.left() + static_cast<qreal>(i) * (width + 8);
        const QRectF label(left, bottom - gcHeight(labelFont), width, gcHeight(labelFont));
        const qreal barHeight = column.heightShare * GauntletResultCards::kSplitBarHeight;
        const QRectF bar(left, label.top() - 4 - barHeight, width, barHeight);
        const QRectF clock(left - 4, bar.top() - 4 - gcHeight(clockFont), width + 8, gcHeight(clockFont));
        painter.setFont(clockFont);
        painter.setPen(gcWhite(0.40));
        painter.drawText(clock, Qt::AlignCenter, gcText(column.clock));
        painter.fillPath(continuousRoundedRect(bar, 3),
                         column.reset ? tokens::withOpacity(tokens::yellow(), 0.75)
                                      : tokens::withOpacity(tokens::teal(), 0.55));
        painter.setFont(labelFont);
        painter.setPen(gcWhite(0.20));
        painter.drawText(label, Qt::AlignCenter, gcText(column.label));
    }
}

void gcKeyFocus(QPainter& painter, const QRectF& inner, const DrillResult& result) {
    qreal y = inner.top() + gcHeader(painter, inner, QStringLiteral("KEY FOCUS")) + 8;
    const auto keys = G::topKeys(result);
    if (keys.empty()) {
        const QFont font = results_paint::mono(14, QFont::Medium);
        gcLine(&painter, inner.left(), y, gcHeight(font), font, tokens::teal(), QStringLiteral("No errors"));
        return;
    }
    for (const auto& entry : keys) {
        y += GauntletResultCards::paintKeyErrorRow(painter, QRectF(inner.left(), y, inner.width(), 0),
                                                   G::keyErrorRow(result, entry), GauntletResultCards::RowSize::card) +
             10;
    }
}

struct GcRowFonts {
    QFont key, accuracy, slowest, errors;
    QColor keyColor, slowestColor, errorsColor;
    qreal keyFrame;
};

GcRowFonts gcRowFonts(GauntletResultCards::RowSize size) {
    if (size == GauntletResultCards::RowSize::card) {
        return {results_paint::mono(16, QFont::Bold), results_paint::mono(13, QFont::DemiBold), results_paint::mono(11, QFont::Medium), results_paint::mono(11, QFont::Medium),
                gcWhite(0.90), gcWhite(0.35), gcWhite(0.30), 22};
    }
    return {results_paint::mono(12, QFont::Bold), results_paint::mono(11, QFont::Medium), results_paint::mono(10, QFont::Normal), results_paint::mono(10, QFont::Normal),
            gcWhite(0.80), gcWhite(0.30), gcWhite(0.30), 18};
}

}  // namespace

const char* GauntletResultCards::hoverId(Card card) {
    switch (card) {
        case Card::stuckOn: return "gauntlet.stuckOn";
        case Card::splits: return "gauntlet.splits";
        case Card::keyFocus: return "gauntlet.keyFocus";
    }
    return "gauntlet.stuckOn";
}

void GauntletResultCards::paintCard(QPainter& painter, const QRectF& rect, Card card, const DrillResult& result) {
    const QPainterPath surface = continuousRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), GlassCard::cornerRadius);
    painter.fillPath(surface, tokens::glassFill());
    painter.strokePath(surface, QPen(tokens::white08(), 1));
    const QRectF inner = rect.adjusted(GlassCard::padding, GlassCard::padding, -GlassCard::padding, -GlassCard::padding);
    painter.save();
    painter.setClipRect(rect);
    switch (card) {
        case Card::stuckOn: gcStuckOn(painter, inner, result); break;
        case Card::splits: gcSplits(painter, inner, result); break;
        case Card::keyFocus: gcKeyFocus(painter, inner, result); break;
    }
    painter.restore();
}

qreal GauntletResultCards::keyErrorRowHeight(RowSize size) {
    const auto fonts = gcRowFonts(size);
    return std::max({gcHeight(fonts.key), gcHeight(fonts.accuracy), gcHeight(fonts.slowest)});
}

qreal GauntletResultCards::paintKeyErrorRow(QPainter& painter, const QRectF& row,
                                            const GauntletResultFigures::KeyErrorRow& figures, RowSize size) {
    const auto fonts = gcRowFonts(size);
    const qreal height = keyErrorRowHeight(size);
    const qreal top = row.top();
    // The key sits in a fixed frame so the percentages line up.
    gcLine(&painter, row.left(), top, height, fonts.key, fonts.keyColor, gcText(figures.key));
    gcLine(&painter, row.left() + fonts.keyFrame + 8, top, height, fonts.accuracy, results_paint::toneColor(figures.tone),
           gcText(figures.accuracyText));
    qreal right = row.right();
    if (figures.errorsText) {
        const QString text = gcText(*figures.errorsText);
        right -= gcWidth(fonts.errors, text);
        gcLine(&painter, right, top, height, fonts.errors, fonts.errorsColor, text);
        right -= 8;
    }
    if (figures.slowestText) {
        const QString text = gcText(*figures.slowestText);
        gcLine(&painter, right - gcWidth(fonts.slowest, text), top, height, fonts.slowest, fonts.slowestColor, text);
    }
    return height;
}

GauntletHoverPanel::GauntletHoverPanel(GauntletResultCards::Card card, DrillResult result, QWidget* parent)
    : QWidget(parent), card_(card), result_(std::move(result)) {
    setObjectName(QStringLiteral("gauntletHoverPanel"));
    using GauntletResultCards::Card;
    switch (card_) {
        case Card::stuckOn:
            lines_ << QStringLiteral("Total resets: %1").arg(G::totalResets(result_));
            for (const auto& word : G::stuckWordsByResets(result_, 5)) {
                lines_ << gcText(word.word + " " + G::resetsText(word.resets));
            }
            break;
        case Card::splits:
            for (const auto& column : G::splitColumns(result_)) {
                QString line = gcText(column.label + " " + column.clock);
                if (column.resets >= 1) line += QLatin1Char(' ') + gcText(G::resetsText(column.resets));
                lines_ << line;
            }
            break;
        case Card::keyFocus:
            if (!G::hasAdditionalKeys(result_)) {
                lines_ << QStringLiteral("No additional keys");
                break;
            }
            lines_ << QStringLiteral("ALL KEYS");
            for (const auto& entry : result_.keyErrors) {
                const auto row = G::keyErrorRow(result_, entry);
                QString line = gcText(row.key + " " + row.accuracyText);
                if (row.slowestText) line += QLatin1Char(' ') + gcText(*row.slowestText);
                if (row.errorsText) line += QLatin1Char(' ') + gcText(*row.errorsText);
                lines_ << line;
            }
            break;
    }
    setAccessibleName(lines_.join(QStringLiteral(", ")));
    const QSizeF natural = layOut(nullptr);
    setFixedSize(static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height())));
}

void GauntletHoverPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    layOut(&painter);
}

QSizeF GauntletHoverPanel::layOut(QPainter* painter) const {
    using GauntletResultCards::Card;
    const qreal width = painter ? this->width() : 0;
    qreal natural = 0;
    qreal y = 0;
    switch (card_) {
        case Card::stuckOn: {
            natural = 160;
            const QFont totalFont = results_paint::mono(12, QFont::DemiBold);
            const QString total = QStringLiteral("Total resets: %1").arg(G::totalResets(result_));
            natural = std::max(natural, gcLine(painter, 0, y, gcHeight(totalFont), totalFont, gcWhite(0.80), total));
            y += gcHeight(totalFont);
            const QFont wordFont = results_paint::mono(11, QFont::Medium);
            const QFont countFont = results_paint::mono(10, QFont::Medium);
            const qreal rowHeight = std::max(gcHeight(wordFont), gcHeight(countFont));
            for (const auto& word : G::stuckWordsByResets(result_, 5)) {
                y += 6;
                const QString count = gcText(G::resetsText(word.resets));
                const qreal wordRight = gcLine(painter, 0, y, rowHeight, wordFont, gcWhite(0.60), gcText(word.word));
                natural = std::max(natural, wordRight + 8 + gcWidth(countFont, count));
                gcLine(painter, width - gcWidth(countFont, count), y, rowHeight, countFont, gcWhite(0.35), count);
                y += rowHeight;
            }
            break;
        }
        case Card::splits: {
            natural = 180;
            const QFont labelFont = results_paint::mono(11, QFont::DemiBold);
            const QFont clockFont = results_paint::mono(11, QFont::Medium);
            const QFont resetsFont = results_paint::mono(10, QFont::Medium);
            const qreal rowHeight = gcHeight(labelFont);
            bool first = true;
            for (const auto& column : G::splitColumns(result_)) {
                if (!std::exchange(first, false)) y += 4;
                qreal x = gcLine(painter, 0, y, rowHeight, labelFont, gcWhite(0.60), gcText(column.label));
                x = gcLine(painter, x + 8, y, rowHeight, clockFont, gcWhite(0.80), gcText(column.clock));
                if (column.resets >= 1) {
                    const QString resets = gcText(G::resetsText(column.resets));
                    x += 8 + gcWidth(resetsFont, resets);
                    gcLine(painter, width - gcWidth(resetsFont, resets), y, rowHeight, resetsFont, tokens::yellow(),
                           resets);
                }
                natural = std::max(natural, x);
                y += rowHeight;
            }
            break;
        }
        case Card::keyFocus: {
            natural = 180;
            if (!G::hasAdditionalKeys(result_)) {
                const QFont font = results_paint::systemFont(11, QFont::Medium);
                // Alone in its panel the line is all the panel says: in the
                // secondary text colour it reads on the panel's surface.
                natural = std::max(natural, gcLine(painter, 0, y, gcHeight(font), font, gcWhite(0.60),
                                                   QStringLiteral("No additional keys")));
                y += gcHeight(font);
                break;
            }
            const QFont captionFont = results_paint::systemFont(10, QFont::DemiBold);
            gcLine(painter, 0, y, gcHeight(captionFont), captionFont, gcWhite(0.40), QStringLiteral("ALL KEYS"));
            y += gcHeight(captionFont);
            const auto size = GauntletResultCards::RowSize::panel;
            for (const auto& entry : result_.keyErrors) {
                y += 4;
                const auto row = G::keyErrorRow(result_, entry);
                if (painter) {
                    GauntletResultCards::paintKeyErrorRow(*painter, QRectF(0, y, width, 0), row, size);
                } else {
                    const auto fonts = gcRowFonts(size);
                    qreal rowWidth = fonts.keyFrame + 8 + gcWidth(fonts.accuracy, gcText(row.accuracyText));
                    if (row.slowestText) rowWidth += 8 + gcWidth(fonts.slowest, gcText(*row.slowestText));
                    if (row.errorsText) rowWidth += 8 + gcWidth(fonts.errors, gcText(*row.errorsText));
                    natural = std::max(natural, rowWidth);
                }
                y += GauntletResultCards::keyErrorRowHeight(size);
            }
            break;
        }
    }
    return {natural, y};
}

}  // namespace tarnwick
