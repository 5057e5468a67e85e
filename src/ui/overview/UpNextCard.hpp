#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "ui/shared/Cards.hpp"

namespace tarnwick {

// What the Up Next card shows: the planned drills (none: no plan), why the
// list is empty, and a celebration line.
struct UpNextInputs {
    std::optional<std::vector<DrillDiagnosis>> items;
    bool sessionComplete = false;  // else a cold start
    std::optional<std::string> celebration;
};

// The Up Next card: the planned drills with their urgency and accuracy,
// "Start Training", or the empty message; × hides it until tomorrow.
class UpNextCard final : public GlassCard {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> dismiss;
        std::function<void(const std::vector<DrillDiagnosis>&)> startPlan;
        std::function<void()> openTraining;
    };
    explicit UpNextCard(Actions actions, QWidget* parent = nullptr);

    void setInputs(UpNextInputs inputs);
    QStringList texts() const;
    QAbstractButton* dismissButton() const { return dismissButton_; }
    QAbstractButton* actionButton() const { return actionButton_; }
    // The severity bars' colours, top to bottom, and the number of dividers.
    std::vector<QColor> severityColors() const;
    std::vector<QColor> accuracyColors() const;
    int dividerCount() const;

    static QColor severityColor(double severity);
    static QColor accuracyColor(double baselineAccuracy);

private:
    void rebuild();

    Actions actions_;
    UpNextInputs inputs_;
    QAbstractButton* dismissButton_;
    QPointer<QAbstractButton> actionButton_;
    QWidget* body_ = nullptr;
};

}  // namespace tarnwick
