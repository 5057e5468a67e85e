#include "ui/results/ResultsSuggestedNextCard.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

#include <string>

#include "ui/results/ResultsPaint.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick::ResultsSuggestedNextCard {

using results_paint::paintGlassCard;
using results_paint::paintText;
using results_paint::spaced;
using results_paint::toQString;
using results_paint::wrappedText;

void paint(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    paintGlassCard(painter, rect);
    const QRectF inner = rect.adjusted(14, 12, -14, -12);
    const QFont titleFont = spaced(tokens::system10Semibold(), 1);
    if (!inputs.config.showNextDrill) {
        paintText(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), titleFont, tokens::white40(),
                  QStringLiteral("ERRORS"));
        const QRectF count(inner.left(), inner.top() + 22, inner.width(), 26);
        QLinearGradient fill(0, count.top(), 0, count.bottom());
        fill.setColorAt(0, Qt::white);
        fill.setColorAt(1, tokens::white70());
        painter.setFont(tokens::mono20Bold());
        painter.setPen(QPen(QBrush(fill), 1));
        painter.drawText(count, Qt::AlignLeft | Qt::AlignVCenter, QString::number(inputs.result.errors));
        paintText(painter, QRectF(inner.left(), count.bottom() + 2, inner.width(), 14), tokens::system10Medium(),
                  tokens::white40(), errorsCaption(inputs.result));
        return;
    }
    paintText(painter, QRectF(inner.left(), inner.top(), inner.width(), 14), titleFont, tokens::white40(),
              QStringLiteral("SUGGESTED NEXT"));
    if (!inputs.nextDiagnosis) {
        paintText(painter, QRectF(inner.left(), inner.top() + 22, inner.width(), 60), tokens::system10Medium(),
                  tokens::white40(),
                  wrappedText(QStringLiteral("All caught up. Keep typing naturally and we'll find your next target."),
                              tokens::system10Medium(), inner.width(), 4),
                  Qt::AlignLeft | Qt::AlignTop);
        return;
    }
    const auto targets = inputs.nextDiagnosis->targets();
    const QString target = toQString(targets.empty() ? inputs.nextDiagnosis->target : targets.front());
    paintText(painter, QRectF(inner.left(), inner.top() + 22, inner.width(), 14), spaced(tokens::system9Medium(), 0.72),
              tokens::white40(), toQString(std::string(displayName(inputs.nextDiagnosis->drillType))).toUpper());
    paintText(painter, QRectF(inner.left(), inner.top() + 38, inner.width(), 32), tokens::mono24Bold(), tokens::white95(),
              QFontMetricsF(tokens::mono24Bold()).elidedText(target, Qt::ElideRight, inner.width()));
    // The explanation sits at the card's foot, at most three lines.
    const QFont explanationFont = tokens::system11Regular();
    const qreal lineHeight = QFontMetricsF(explanationFont).lineSpacing() + 2;
    const QString explanation = wrappedText(toQString(inputs.nextDiagnosis->explanation), explanationFont, inner.width(), 3);
    const qreal height = lineHeight * static_cast<qreal>(explanation.count(QLatin1Char('\n')) + 1);
    paintText(painter, QRectF(inner.left(), inner.bottom() - height, inner.width(), height), explanationFont,
              tokens::white40(), explanation, Qt::AlignLeft | Qt::AlignBottom);
}

// Under the error count: a left drill's errors came before the exit; a finished one's are all it had.
QString errorsCaption(const DrillResult& result) {
    const bool one = result.errors == 1;
    if (result.completionReason == DrillCompletionReason::manualExit) {
        if (result.errors == 0) return QStringLiteral("clean so far");
        return one ? QStringLiteral("mistake before exit") : QStringLiteral("mistakes before exit");
    }
    if (result.errors == 0) return QStringLiteral("clean run");
    return one ? QStringLiteral("mistake in this drill") : QStringLiteral("mistakes in this drill");
}

}  // namespace tarnwick::ResultsSuggestedNextCard
