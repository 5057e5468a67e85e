#pragma once

#include <QString>
#include <QWidget>

#include "ui/keyboard/BigramVizView.hpp"

namespace tarnwick {

// A small card explaining one key pair's movement: the pair the drill trains,
// a badge naming the movement, a one-line description, the two-key keyboard to
// try the pair on, and a coaching cue. Its texts depend only on the movement
// type and the two characters.
class BigramVizCard final : public QWidget {
    Q_OBJECT
public:
    explicit BigramVizCard(BigramVizView::Input input, QWidget* parent = nullptr);

    struct CoachingCue {
        QString headline;
        QString body;
    };
    static QString badgeText(BigramMovementType type);
    static QString movementLabel(BigramMovementType type);
    static CoachingCue coachingCue(BigramMovementType type);
    // "from → to", both lower-cased.
    static QString pairText(const BigramVizView::Input& input);

    BigramVizView* vizView() const { return viz_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BigramVizView* viz_;
};

}  // namespace tarnwick
