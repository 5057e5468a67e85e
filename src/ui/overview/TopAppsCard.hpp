#pragma once

#include <string>
#include <vector>

#include "ui/overview/AppRowContent.hpp"
#include "ui/overview/OverviewCard.hpp"

class QLabel;

namespace tarnwick {

// The top apps card: up to three rows, each showing its detail panel while
// the pointer is on it, and the average speed across every application.
class TopAppsCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit TopAppsCard(AppIconProvider icons, QWidget* parent = nullptr);
    std::vector<QWidget*> rows() const;

    // The panel of `row`'s app, shown on the next turn of the event loop.
    void showDetailPanel(QWidget* row, const AppCardData& app);
    void hideDetailPanel(const AppCardData& app);
    static std::string panelOwner(const AppCardData& app) { return "overview-app-" + app.id; }

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    struct AppRow {
        QWidget* widget;
        AppRowContent content;
        AppCardData app;  // shown in the row
        AppCardData panelApp;  // whose panel the row's last entry opened
    };
    // The row `widget` was built as, while it is one of the body's.
    AppRow* rowOf(const QWidget* widget);

    AppIconProvider icons_;
    std::vector<AppRow> rows_;
    QLabel* footer_ = nullptr;
};

}  // namespace tarnwick
