#pragma once

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "overview/LanguageAccuracyRow.hpp"
#include "ui/overview/OverviewCard.hpp"

class QLabel;
class QProgressBar;

namespace tarnwick {

class StatDetailRow;
class TrendComparisonLabel;

// The word accuracy card. Resting the pointer 0.3 s on the figure reads the
// range's rows per typing language (only with two or more languages) and
// shows them in the hover panel; leaving closes it and drops a read in flight.
class WordAccuracyCard final : public OverviewCard {
    Q_OBJECT
public:
    using RowsFetch = std::function<void(OverviewTimeRange, LanguageAccuracyRow::Completion)>;

    explicit WordAccuracyCard(RowsFetch fetch, QWidget* parent = nullptr);

    // The display names of the typing languages, in the settings' order.
    void setLanguages(std::vector<std::string> displayNames);
    // Whether stored scores are being recomputed, and how far (0 to 1).
    void setRescoring(bool running, double progress);

    // The hover rule, given whether the pointer is on the figure.
    void accuracyHoverChanged(bool hovering);
    bool isLanguagePanelShown() const { return showAccuracyTooltip_; }
    const std::vector<LanguageAccuracyRow>& languageAccuracyRows() const { return languageAccuracyRows_; }
    QWidget* figureGroup() const { return figureGroup_; }

    // Rows by word count, largest first, "unknown" last; equal rows keep their order.
    static void sortLanguageAccuracyRows(std::vector<LanguageAccuracyRow>& rows);
    static constexpr int hoverDelayMs = 300;

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closePanel();
    void rowsArrived(std::uint64_t generation, std::vector<LanguageAccuracyRow> rows);

    RowsFetch fetch_;
    std::vector<std::string> languages_;
    bool rescoring_ = false;
    double progress_ = 0;
    bool showAccuracyTooltip_ = false;
    std::vector<LanguageAccuracyRow> languageAccuracyRows_;
    QTimer hoverDelay_;
    std::uint64_t hoverGeneration_ = 0;
    bool loadPending_ = false;
    QPointer<QWidget> figureGroup_;
    CountUpNumber* figure_ = nullptr;
    QLabel* languageLine_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    TrendComparisonLabel* comparison_ = nullptr;
    StatDetailRow* detail_ = nullptr;
};

}  // namespace tarnwick
