#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "overview/OverviewData.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/CountUpNumber.hpp"

class QVBoxLayout;

namespace tarnwick {

// What every grid card shows: one range's figures and whether the figures
// have been revealed (before that, counting figures read 0).
struct OverviewCardInputs {
    OverviewData data;
    OverviewTimeRange range = OverviewTimeRange::today;
    bool animateValues = false;
    bool operator==(const OverviewCardInputs&) const = default;
};

// A grid card: a glass card with its header and a body. The body is built
// for the shape of the figures (which pieces it shows: an empty state, a
// comparison line, the rows of apps); figures of the same shape go into the
// body on screen, so a refresh lays out and repaints only what changed.
// Revealing counts the figure up from 0 over 0.4 s.
class OverviewCard : public GlassCard {
    Q_OBJECT
public:
    void setInputs(const OverviewCardInputs& inputs);
    const std::optional<OverviewCardInputs>& inputs() const { return inputs_; }
    CardHeader* header() const { return header_; }
    // The texts of the body's labels and figures, top to bottom (for tests and
    // the accessibility names).
    QStringList bodyTexts() const;
    QWidget* body() const { return body_; }

    // "--" large over `message`, as three items of `column`.
    static void addEmptyState(QVBoxLayout* column, const QString& message);

protected:
    OverviewCard(const QString& title, const QString& accessibleTitle, const QString& info, int spacing,
                 QWidget* parent);
    // Which pieces the body has for `inputs`; a change builds a new body.
    virtual int bodyShape(const OverviewCardInputs& inputs) const = 0;
    // Builds a body of `bodyShape(inputs)` into `column`; `fillBody` gives it
    // its texts and figures.
    virtual void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) = 0;
    // Puts `inputs` into the body's pieces; `countUp` is true when the
    // figures are revealed by this change.
    virtual void fillBody(const OverviewCardInputs& inputs, bool countUp) = 0;
    // Shows the current inputs: in the body on screen when its shape stays,
    // else in a new one.
    void refresh(bool countUp = false);
    // A figure that reads 0 until revealed, then its value (given by `setFigureValue`).
    CountUpNumber* addFigure(QVBoxLayout* column, CountUpNumber* figure,
                              QWidget* trailing = nullptr);
    // Gives `figure` its value: before the reveal it reads 0, on the reveal it
    // counts up (`countUp`), later it jumps; a count in flight towards the
    // same value goes on. Its accessible name ends in `suffix`.
    void setFigureValue(CountUpNumber* figure, double value, const OverviewCardInputs& inputs, bool countUp,
                        const QString& suffix = {});
    // The bit of a body's shape that says whether a comparison line is shown.
    static int comparisonShapeBit(const std::optional<TrendComparison>& comparison) { return comparison ? 2 : 0; }
    QString accessibleTitle_;

private:
    CardHeader* header_;
    QWidget* body_ = nullptr;
    int spacing_;
    int shape_ = 0;
    std::optional<OverviewCardInputs> inputs_;
};

}  // namespace tarnwick
