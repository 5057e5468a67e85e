#pragma once

#include <QComboBox>

namespace tarnwick {

// A drop-down of the settings in the program's dark look: a faint rounded
// field with the chosen item and a chevron, and a dark list when it opens.
class SettingsComboBox final : public QComboBox {
public:
    SettingsComboBox();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace tarnwick
