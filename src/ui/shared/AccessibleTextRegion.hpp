#pragma once

#include <QLabel>

namespace tarnwick {

// The accessible stand-in for text its parent paints itself: a label that
// covers where the text is drawn, draws nothing and takes no input, so a
// screen reader reads `text` in its place and order. Keep it over the text.
class AccessibleTextRegion final : public QLabel {
    Q_OBJECT
public:
    explicit AccessibleTextRegion(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tarnwick
