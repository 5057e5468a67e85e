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
using results_paint::wrappedText;

namespace {

void paintCoachLines(QPainter& painter, const QRectF& rect, const Inputs& inputs) {
    // Each line on one line, elided; a line beside the personal-best badge ends before it.
    const auto line = [&](qreal y, const std::string& text) {
        qreal width = rect.width();
        if (inputs.badge) {
            const QRectF badge = *inputs.badge;
            if (badge.bottom() > y && badge.top() < y + 28) width = std::min(width, badge.left() - 12 - rect.left());
        }
        paintText(painter, QRectF(rect.left(), y, width, 28), tokens::system20Semibold(), tokens::white92(),
                  QFontMetricsF(tokens::system20Semibold()).elidedText(toQString(text), Qt::ElideRight, width));
    };
    qreal y = rect.top();
    line(y, inputs.config.headline);
    y += 32;
    if (!inputs.config.subline.empty()) {
        line(y, inputs.config.subline);
        y += 32;
    }
    const qreal width = std::min(rect.width(), 420.0);
    paintText(painter, QRectF(rect.left(), y + 6, width, 60), tokens::system13Medium(), tokens::white45(),
              wrappedText(toQString(inputs.config.insight), tokens::system13Medium(), width, 3),
              Qt::AlignLeft | Qt::AlignTop);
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
    paintCoach(painter, QRectF(hero.right() + 32, 48, inputs.viewWidth - hero.right() - 32 - 40, 150), inputs);
}

}  // namespace tarnwick::StandardResultsHero
