#pragma once

#include <QWidget>

namespace tarnwick {

// "Mastery" and the three tier colours of the heat map, for the window
// toolbar while the Keyboard tab shows. One accessible element.
class KeyboardToolbarLegend final : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardToolbarLegend(QWidget* parent = nullptr);

    static constexpr const char* kAccessibleName = "Keyboard mastery legend: Good, Moderate, Weak";

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
