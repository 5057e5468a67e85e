#pragma once

#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <optional>
#include <vector>

#include "results/DrillResultCopy.hpp"
#include "results/TrainingResultsPayload.hpp"
#include "ui/shared/AccessibleElements.hpp"

namespace tarnwick {

// The hard numbers of a drill aimed at one target: the accuracy on the target
// as a large number with the chip that puts it in context, then word
// accuracy, speed, pace and clean words, each value on the left and its label
// on the right. The numbers count up from zero over 0.8 s once the card is
// revealed (the four figures 0.1 s behind the large one); with reduced motion
// they show at once.
class DrillNumbersCard final : public QWidget, public AccessibleElementSource {
    Q_OBJECT
public:
    struct Inputs {
        QString target;         // the drilled target as the screen names it
        double accuracyValue = 0;  // on the target, a whole percent
        bool measured = true;      // false: the drill never typed the target, which shows no number
        std::optional<DrillDeltaChip> deltaChip;
        double wordAccuracy = 0;  // percent
        double wpm = 0;
        std::optional<double> paceMs;  // per repetition
        int cleanCount = 0;
        int totalCount = 0;
        ResultVerdict verdict = ResultVerdict::firstLook;  // colours the chip only
    };

    // One of the four figures: its label, what it shows at this frame and
    // what a screen reader says.
    struct Figure {
        QString label;
        QString shown;
        QString spoken;
    };

    DrillNumbersCard(Inputs inputs, bool isVisible, QWidget* parent = nullptr);

    // The screen revealed (true) the card: the count starts. Hiding again changes nothing.
    void setRevealed(bool revealed);

    const Inputs& inputs() const { return inputs_; }
    double displayedAccuracy() const;
    std::vector<Figure> figures() const;
    // The large number as spoken: "T→H accuracy, 88 percent" ("T→H accuracy, not measured").
    QString accuracySpoken() const;
    // The caption: the target in capitals and " ACCURACY".
    QString captionText() const;
    // A spoken number: rounded to the nearest whole, halves away from zero.
    static QString spokenNumber(double value);

    std::vector<Element> accessibleElements() const override;
    // Whether the chip stands on a line of its own under the caption at the card's width.
    bool chipBelowCaption() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Layout {
        QRectF number, caption, hairline;
        // Where the chip starts; on the caption's baseline, or under the caption when it does not fit beside it.
        QPointF chip;
        bool chipBelow = false;
        std::vector<QRectF> figures;
    };
    Layout layout() const;
    void showFinalNumbers();
    void startCount();

    Inputs inputs_;
    bool revealed_;
    bool counted_ = false;
    qreal accuracyProgress_ = 0;  // 0 .. 1 of the way to the final numbers
    qreal figuresProgress_ = 0;
    QVariantAnimation accuracyCount_;
    QVariantAnimation figuresCount_;
};

}  // namespace tarnwick
