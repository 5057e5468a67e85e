#include "ui/overview/CorrectionAnalogy.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "shared/Formatters.hpp"
#include "ui/overview/HeroPanelPainting.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

const std::vector<CorrectionAnalogy::Analogy>& CorrectionAnalogy::analogies() {
    constexpr double s = 1000;
    constexpr double m = 60 * s;
    constexpr double h = 60 * m;
    constexpr double d = 24 * h;
    static const std::vector<Analogy> list{
        {0, "pulling a shot of espresso"},
        {28 * s, "the Psycho shower scene"},
        {45 * s, "reading the Gettysburg Address aloud"},
        {1 * m + 50 * s, "getting Rickrolled"},
        {3 * m + 32 * s, "listening to Bohemian Rhapsody"},
        {5 * m + 55 * s, "listening to Stairway to Heaven"},
        {8 * m + 2 * s, "a TED talk"},
        {18 * m, "the ISS completing half an orbit"},
        {46 * m + 30 * s, "the ISS orbiting Earth once"},
        {1 * h + 32 * m + 54 * s, "watching Titanic"},
        {3 * h + 15 * m, "watching LOTR: Return of the King Extended"},
        {8 * h, "a full night's sleep"},
        {11 * h + 22 * m, "binging all 3 LOTR Extended movies"},
        {18 * h, "listening to the entire Beatles discography"},
        {1 * d, "one full rotation of the Earth"},
        {2 * d, "the entire Woodstock festival"},
        {3 * d, "Apollo 11 reaching the Moon"},
        {4 * d, "the Gemini IV space mission"},
        {5 * d, "the Vostok 5 spaceflight"},
        {6 * d, "God creating the world (per Genesis)"},
        {7 * d, "the Titanic crossing the Atlantic"},
        {8 * d, "riding the Trans-Siberian Railway"},
        {9 * d, "the entire Burning Man festival"},
        {10 * d, "a Space Shuttle mission"},
        {11 * d, "your taste buds regenerating"},
        {12 * d, "the Twelve Days of Christmas"},
        {13 * d, "the Siege of the Alamo"},
        {14 * d, "one full Moon cycle (new to full)"},
        {15 * d, "the entire Wimbledon tournament"},
        {16 * d, "Shackleton's lifeboat voyage to South Georgia"},
        {17 * d, "a cicada's adult lifespan"},
        {18 * d, "the entire Oktoberfest"},
        {19 * d, "March Madness (first round to final)"},
        {20 * d, "a housefly's entire lifespan"},
        {21 * d, "a chicken egg hatching"},
        {22 * d, "the Apollo 11 crew's quarantine"},
        {23 * d, "the entire Tour de France"},
        {24 * d, "the Sun rotating once"},
        {25 * d, "growing a radish from seed"},
        {27 * d, "one full lunar cycle"},
        {30 * d, "the entire FIFA World Cup"},
        {35 * d, "walking the Camino de Santiago"},
        {40 * d, "the original quarantine (40 days)"},
        {45 * d, "growing a tomato from seed"},
        {50 * d, "growing a head of lettuce"},
        {55 * d, "Navy SEAL BUD/S training"},
        {60 * d, "a monarch butterfly's migration"},
        {65 * d, "a honeybee's entire lifespan"},
        {70 * d, "Columbus's first crossing of the Atlantic"},
        {80 * d, "growing an ear of sweet corn"},
        {88 * d, "Mercury orbiting the Sun"},
        {90 * d, "an entire summer"},
        {98 * d, "Magellan crossing the Pacific"},
        {100 * d, "Napoleon's Hundred Days"},
        {120 * d, "a college semester"},
        {150 * d, "growing a pumpkin from seed"},
        {180 * d, "one ISS crew rotation"},
        {200 * d, "a North American growing season"},
        {210 * d, "flying to Mars"},
        {225 * d, "Venus orbiting the Sun"},
        {240 * d, "an entire school year"},
        {280 * d, "a human pregnancy"},
        {330 * d, "an entire Premier League season"},
        {365 * d, "the Earth orbiting the Sun"},
    };
    return list;
}

QString CorrectionAnalogy::analogyText(double timeLostMs) {
    const auto& list = analogies();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->thresholdMs <= timeLostMs) return QString::fromUtf8(it->text);
    }
    return QString::fromUtf8(list.front().text);
}

std::pair<int, int> CorrectionAnalogy::shares(double timeLostPct) {
    const double rounded = std::isfinite(timeLostPct) ? std::round(timeLostPct) : 0.0;
    const int lost = static_cast<int>(std::clamp(rounded, 0.0, 100.0));
    return {100 - lost, lost};
}

QColor CorrectionAnalogy::cellColor(int index, int clean, int lost) {
    if (index < clean) return tokens::withOpacity(tokens::teal(), 0.1 + 0.15 * (1 - (index / 10) / 10.0));
    return tokens::withOpacity(tokens::yellow(), 0.55 + ((index - clean) / 4.0) / std::max(lost, 1));
}

std::vector<ShareStatItem> CorrectionAnalogy::statItems(const OverviewData& data) {
    return {{QStringLiteral("Corrections"), QString::number(data.correctedWordCount)},
            {QStringLiteral("Avg Cost"), heroText(formatCompactDuration(data.avgCostPerWordMs / 1000))}};
}

CorrectionAnalogy::CorrectionAnalogy(const OverviewData& data, QWidget* parent) : QWidget(parent), data_(data) {
    setObjectName(QStringLiteral("correctionAnalogy"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const auto [clean, lost] = shares(data.timeLostPct);
    setAccessibleName(QStringLiteral("That's ") + analogyText(data.timeLostMs) +
                      QStringLiteral(" worth of fixing typos, %1% clean, %2% lost, ").arg(clean).arg(lost) +
                      ShareStatRow::accessibleText(statItems(data)));
}

void CorrectionAnalogy::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double W = width();
    const double H = height();

    // The sentence, in at most two lines.
    const QString analogy = analogyText(data_.timeLostMs);
    const QString opening = QStringLiteral("That's ");
    const QString sentence = opening + analogy + QStringLiteral(" worth of fixing typos");
    QTextLayout layout(sentence, tokens::system15Medium());
    QTextCharFormat dim;
    dim.setForeground(heroWhite(0.60));
    QTextCharFormat bright;
    bright.setForeground(tokens::yellow());
    layout.setFormats({{0, int(sentence.size()), dim}, {int(opening.size()), int(analogy.size()), bright}});
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (int i = 0; i < 2; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(W);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    painter.setPen(heroWhite(0.60));
    layout.draw(&painter, QPointF(0, 0));

    const QFontMetricsF legendMetrics(tokens::system9Medium());
    const double legendHeight = std::max<qreal>(8, legendMetrics.height());
    const double statHeight = ShareStatRow::rowHeight();
    const double gridTop = y + 10;
    const double gridHeight = std::max(0.0, H - gridTop - 10 - legendHeight - 10 - statHeight);

    // The grid of 100 cells.
    const auto [clean, lost] = shares(data_.timeLostPct);
    const double cellWidth = (W - 18) / 10;
    const double cellHeight = (gridHeight - 18) / 10;
    painter.setPen(Qt::NoPen);
    if (cellWidth > 0 && cellHeight > 0) {
        for (int index = 0; index < 100; ++index) {
            const int row = index / 10;
            const int column = index % 10;
            painter.setBrush(cellColor(index, clean, lost));
            painter.drawRoundedRect(QRectF(column * (cellWidth + 2), gridTop + row * (cellHeight + 2), cellWidth, cellHeight),
                                    2.5, 2.5);
        }
    }

    // The legend: clean on the left, lost on the right.
    const double legendTop = gridTop + gridHeight + 10;
    const auto legendGroup = [&](double left, const QColor& square, const QString& label, const QColor& color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(square);
        painter.drawRoundedRect(QRectF(left, legendTop + (legendHeight - 8) / 2, 8, 8), 2, 2);
        painter.setFont(tokens::system9Medium());
        painter.setPen(color);
        painter.drawText(QRectF(left + 12, legendTop, legendMetrics.horizontalAdvance(label) + 1, legendHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
    };
    const QString cleanText = QString::number(clean) + QStringLiteral("% clean");
    const QString lostText = QString::number(lost) + QStringLiteral("% lost");
    legendGroup(0, tokens::withOpacity(tokens::teal(), 0.2), cleanText, tokens::withOpacity(tokens::teal(), 0.6));
    const double lostWidth = 12 + legendMetrics.horizontalAdvance(lostText);
    legendGroup(W - lostWidth - 1, tokens::withOpacity(tokens::yellow(), 0.6), lostText,
                tokens::withOpacity(tokens::yellow(), 0.7));

    ShareStatRow::paint(painter, QRectF(0, legendTop + legendHeight + 10, W, statHeight), statItems(data_), true);
}

}  // namespace tarnwick
