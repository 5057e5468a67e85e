#pragma once

#include <QColor>
#include <QWidget>

#include "overview/OverviewData.hpp"
#include "ui/overview/AppRowContent.hpp"

namespace tarnwick {

// The floating panel under a hovered app row: speed (with its change against
// the average), accuracy and words, 240 wide.
class AppRowDetailPanel final : public QWidget {
    Q_OBJECT
public:
    AppRowDetailPanel(const AppCardData& app, const AppIconProvider& icons, QWidget* parent = nullptr);
    static QColor deltaColor(double delta);
    // The panel's width with its padding, which the floating window gives it.
    static constexpr int kWidth = 240;
    static constexpr int kPadding = 12;
};

}  // namespace tarnwick
