#include "ui/overview/TopAppsCard.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "ui/overview/AppRowDetailPanel.hpp"
#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/PanelHoverAnchor.hpp"

namespace tarnwick {

TopAppsCard::TopAppsCard(AppIconProvider icons, QWidget* parent)
    : OverviewCard(QStringLiteral("TOP APPS"), QStringLiteral("Top apps"),
                   QStringLiteral("Your top apps by words typed. Hover a row for speed and accuracy details."), 0,
                   parent),
      icons_(std::move(icons)) {}

std::vector<QWidget*> TopAppsCard::rows() const {
    std::vector<QWidget*> result;
    if (!body()) return result;
    for (const auto& row : rows_) result.push_back(row.widget);
    return result;
}

TopAppsCard::AppRow* TopAppsCard::rowOf(const QWidget* widget) {
    for (auto& row : rows_) {
        if (row.widget == widget) return &row;
    }
    return nullptr;
}

void TopAppsCard::showDetailPanel(QWidget* row, const AppCardData& app) {
    // Outside a window the row still takes ownership (and closes any other
    // panel), so its exit clears it.
    const bool inWindow = row && row->isVisible();
    FloatingPanels::showBelow(inWindow ? new AppRowDetailPanel(app, icons_) : nullptr, panelOwner(app),
                              inWindow ? row : nullptr, FloatingPanelLook::surfacePadded(AppRowDetailPanel::kPadding));
}

void TopAppsCard::hideDetailPanel(const AppCardData& app) {
    if (auto* panels = FloatingPanels::existingPanels()) panels->hide(panelOwner(app));
}

// The number of rows: up to three, none for the empty message.
int TopAppsCard::bodyShape(const OverviewCardInputs& inputs) const {
    const std::size_t apps = inputs.data.appsCard.topApps.size();
    return int(apps < 4 ? apps : 3);
}

void TopAppsCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    rows_.clear();
    footer_ = nullptr;
    const auto& apps = inputs.data.appsCard;
    if (apps.topApps.empty()) {
        column->addStretch(1);
        column->addWidget(overviewLabel(QStringLiteral("No apps yet"), tokens::system10Medium(), tokens::white40()));
        column->addStretch(1);
        return;
    }
    for (int i = 0; i < bodyShape(inputs); ++i) {
        const AppCardData& app = apps.topApps[std::size_t(i)];
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("appRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        layout->setSpacing(8);
        rows_.push_back({row, addAppRowContent(layout, app, icons_, 38, tokens::system14Medium(), tokens::system13Medium()),
                         app, app});
        // Entering and leaving act on the next turn of the event loop, in the
        // order they came, for the app the row shows then; the owner check
        // keeps a late exit from closing the panel of the row entered since.
        QPointer<QWidget> target(row);
        new PanelHoverAnchor(
            row, this,
            [this, target](QWidget*) {
                AppRow* shown = target ? rowOf(target) : nullptr;
                if (!shown) return;
                shown->panelApp = shown->app;
                showDetailPanel(target, shown->app);
            },
            [this, target] {
                if (AppRow* shown = target ? rowOf(target) : nullptr) hideDetailPanel(shown->panelApp);
            });
        column->addWidget(row);
    }
    column->addStretch(1);
    footer_ = overviewLabel(QString(), tokens::system10Medium(), tokens::white40());
    column->addWidget(footer_);
}

void TopAppsCard::fillBody(const OverviewCardInputs& inputs, bool) {
    const auto& apps = inputs.data.appsCard;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        AppRow& row = rows_[i];
        const AppCardData& app = apps.topApps[i];
        setAppRowContent(row.content, app, row.app, icons_, 38);
        row.app = app;
        // An open panel shows the row's figures as they are now, not as they were when it opened.
        const auto* panels = FloatingPanels::existingPanels();
        if (panels && row.panelApp != app && panels->currentOwner() == panelOwner(row.panelApp)) {
            row.panelApp = app;
            showDetailPanel(row.widget, app);
        }
        const QString name = overviewQText(app.displayName + ", " + overview::appWordsText(app.wordCount));
        if (row.widget->accessibleName() != name) row.widget->setAccessibleName(name);
    }
    if (footer_) setOverviewLabelText(footer_, overviewQText(overview::appsFooterText(apps)));
}

}  // namespace tarnwick
