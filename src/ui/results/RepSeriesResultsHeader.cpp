#include "ui/results/RepSeriesResultsHeader.hpp"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "drills/DrillTargetMetadata.hpp"
#include "ui/results/ResultsPaint.hpp"
#include "ui/results/TrainingResultsView.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"

namespace tarnwick::RepSeriesResultsHeader {

using results_paint::paintText;
using results_paint::spaced;
using results_paint::toQString;
using results_paint::wrappedText;

VerdictLook verdictLook(ResultVerdict verdict) {
    switch (verdict) {
        case ResultVerdict::mastered: return {"Locked in", tokens::green()};
        case ResultVerdict::notMastered: return {"Not mastered yet", tokens::yellow()};
        case ResultVerdict::shaky: return {"Below the gate", tokens::orange()};
        case ResultVerdict::firstLook: return {"First read", tokens::teal()};
        case ResultVerdict::escapedEarly: return {"Stopped early", tokens::white35()};
        case ResultVerdict::notMeasured: return {"Not measured", tokens::white35()};
    }
    return {"Below the gate", tokens::orange()};
}

qreal bodyTop(const std::string& headlineText) {
    // Under the verdict header, its headline and its subcopy.
    const QFont headlineFont = spaced(tokens::system30Bold(), -0.3);
    const QString headline = wrappedText(toQString(headlineText), tokens::system30Bold(), 660, 2);
    const qreal headlineBottom =
        14 + 18 + 12 +
        QFontMetricsF(headlineFont).boundingRect(QRectF(0, 0, 660, 80), Qt::AlignLeft | Qt::AlignTop, headline).height();
    return std::max(headlineBottom + 10 + 48, 170.0);
}

void paint(QPainter& painter, const Inputs& inputs) {
    const QRectF content = inputs.viewRect.adjusted(36, 14, -36, -24);
    const auto metadata = inputs.diagnosis.targetMetadata();
    const QString target = toQString(TrainingResultsFigures::pairLabel(metadata));
    const VerdictLook look = verdictLook(inputs.payload.verdict);

    // Header row: YOU DRILLED <target> · ● VERDICT
    qreal x = content.left();
    const QRectF row(x, content.top(), content.width(), 18);
    const QFont caption = spaced(tokens::system11Semibold(), 0.99);
    const QString lead = QStringLiteral("YOU DRILLED ");
    paintText(painter, QRectF(x, row.top(), 200, row.height()), caption, tokens::white35(), lead);
    x += QFontMetricsF(caption).horizontalAdvance(lead);
    paintText(painter, QRectF(x, row.top(), 200, row.height()), tokens::mono12Medium(), tokens::mint(), target.toUpper());
    x += QFontMetricsF(tokens::mono12Medium()).horizontalAdvance(target.toUpper()) + 8;
    paintText(painter, QRectF(x, row.top(), 20, row.height()), tokens::system11Semibold(), tokens::white35(), "·");
    x += QFontMetricsF(tokens::system11Semibold()).horizontalAdvance("·") + 8;
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.dot);
    painter.drawEllipse(QRectF(x, row.center().y() - 4, 8, 8));
    x += 16;
    paintText(painter, QRectF(x, row.top(), 300, row.height()), spaced(tokens::system11Semibold(), 0.66),
              tokens::white60(), QString::fromLatin1(look.label).toUpper());

    // Headline with the target tinted, then the subcopy.
    const QString headline = wrappedText(toQString(inputs.payload.headline.text), tokens::system30Bold(), 660, 2);
    const QRectF headlineRect(content.left(), row.bottom() + 12, 660, 80);
    painter.setFont(spaced(tokens::system30Bold(), -0.3));
    const QRectF used = painter.boundingRect(headlineRect, Qt::AlignLeft | Qt::AlignTop, headline);
    if (!target.isEmpty() && headline.indexOf('\n') < 0) {
        // In runs, each glyph drawn once: the main colour, and the target's occurrences tinted.
        const QFontMetricsF metrics(painter.font());
        const QColor tint = inputs.payload.verdict == ResultVerdict::mastered ? tokens::green() : tokens::mint();
        const auto run = [&](qsizetype from, qsizetype to, const QColor& color) {
            if (to <= from) return;
            painter.setPen(color);
            const qreal left = headlineRect.left() + metrics.horizontalAdvance(headline.left(from));
            painter.drawText(QRectF(left, headlineRect.top(), headlineRect.right() - left, used.height()),
                             Qt::AlignLeft | Qt::AlignTop, headline.mid(from, to - from));
        };
        qsizetype done = 0;
        for (qsizetype at = headline.indexOf(target, 0, Qt::CaseInsensitive); at >= 0;
             at = headline.indexOf(target, at + target.size(), Qt::CaseInsensitive)) {
            run(done, at, tokens::white92());
            run(at, at + target.size(), tint);
            done = at + target.size();
        }
        run(done, headline.size(), tokens::white92());
    } else {
        painter.setPen(tokens::white92());
        painter.drawText(headlineRect, Qt::AlignLeft | Qt::AlignTop, headline);
    }
    const QRectF subRect(content.left(), used.bottom() + 10, 640, 44);
    paintText(painter, subRect, tokens::system14Regular(), tokens::white60(),
              wrappedText(toQString(inputs.payload.subcopy.text), tokens::system14Regular(), 640, 2),
              Qt::AlignLeft | Qt::AlignTop);

    // The footer's label on one line, in what the buttons leave of the row (spacing 14).
    qreal footerRight = content.right();
    for (const QRect& button : inputs.buttons) footerRight = std::min<qreal>(footerRight, button.left() - 14);
    painter.setFont(tokens::system11Regular());
    painter.setPen(tokens::white35());
    drawElidedText(painter, QRectF(content.left(), content.bottom() - 36, footerRight - content.left(), 36),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   toQString(TrainingResultsFigures::nextUpLabel(inputs.nextPlanned.target, inputs.nextPlanned.accuracy)));
}

void paintPlaceholder(QPainter& painter, const QRectF& viewRect) {
    const QRectF content = viewRect.adjusted(36, 14, -36, -24);
    const QFont title = tokens::system30Bold();
    const qreal titleHeight = QFontMetricsF(title).height();
    paintText(painter, QRectF(content.left(), content.top(), content.width(), titleHeight), title, tokens::white92(),
              QString::fromLatin1(TrainingResultsView::kPlaceholderTitle));
    paintText(painter,
              QRectF(content.left(), content.top() + titleHeight + 12, content.width(),
                     QFontMetricsF(tokens::system14Regular()).height()),
              tokens::system14Regular(), tokens::white60(), QString::fromLatin1(TrainingResultsView::kPlaceholderText));
}

}  // namespace tarnwick::RepSeriesResultsHeader
