#include "ui/overview/AppRowDetailPanel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "shared/Formatters.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

AppRowDetailPanel::AppRowDetailPanel(const AppCardData& app, const AppIconProvider& icons, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appRowDetailPanel"));
    setFixedWidth(kWidth - 2 * kPadding);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(appIconLabel(app, icons, 32));
    auto* name = overviewWrappingLabel(overviewQText(app.displayName), tokens::system14Semibold(), tokens::white95());
    name->setObjectName(QStringLiteral("appName"));
    title->addWidget(name, 1);
    column->addLayout(title);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(16);
    const auto statColumn = [&](const QString& label, const QString& value, std::optional<double> delta) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(overviewLabel(label, tokens::system10Medium(), tokens::white40()));
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        QFont valueFont = tokens::system16Bold();
        valueFont.setStyleHint(QFont::Monospace);
        line->addWidget(overviewLabel(value, valueFont, tokens::white95()));
        if (delta) {
            line->addWidget(overviewLabel(overviewQText(overview::deltaWpmText(*delta)), tokens::system11Medium(),
                                          deltaColor(*delta)));
        }
        line->addStretch(1);
        box->addLayout(line);
        stats->addLayout(box);
    };
    statColumn(QStringLiteral("Output"), overviewQText(overview::appSpeedText(app.wpm)),
               app.wpm > 0 ? std::optional<double>(app.deltaWpm) : std::nullopt);
    const std::string accuracy = overview::wholeNumberText(app.accuracy);
    statColumn(QStringLiteral("Accuracy"), overviewQText(accuracy == "--" ? accuracy : accuracy + "%"), std::nullopt);
    statColumn(QStringLiteral("Words"), overviewQText(formatCompactCount(double(app.wordCount))), std::nullopt);
    stats->addStretch(1);
    column->addLayout(stats);
    adjustSize();
}

QColor AppRowDetailPanel::deltaColor(double delta) {
    if (delta > 0) return tokens::teal();
    if (delta < 0) return tokens::yellow();
    return tokens::white40();
}

}  // namespace tarnwick
