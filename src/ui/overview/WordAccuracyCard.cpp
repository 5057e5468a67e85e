#include "ui/overview/WordAccuracyCard.hpp"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/overview/OverviewCardPieces.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/FloatingPanels.hpp"
#include "ui/shared/LanguageAccuracyViews.hpp"
#include "ui/shared/PanelHoverAnchor.hpp"
#include "ui/shared/StatCardContent.hpp"

namespace tarnwick {

WordAccuracyCard::WordAccuracyCard(RowsFetch fetch, QWidget* parent)
    : OverviewCard(QStringLiteral("WORD ACCURACY"), QStringLiteral("Word accuracy"),
                   QStringLiteral("Words committed without corrections or misspellings. Keystroke accuracy is "
                                  "shown below."),
                   8, parent),
      fetch_(std::move(fetch)) {
    hoverDelay_.setSingleShot(true);
    hoverDelay_.setInterval(hoverDelayMs);
    connect(&hoverDelay_, &QTimer::timeout, this, [this] {
        if (!inputs() || !fetch_) return;
        const auto generation = hoverGeneration_;
        loadPending_ = true;
        fetch_(inputs()->range, [guard = QPointer<WordAccuracyCard>(this), generation](auto rows) {
            if (guard) guard->rowsArrived(generation, std::move(rows));
        });
    });
}

void WordAccuracyCard::setLanguages(std::vector<std::string> displayNames) {
    if (languages_ == displayNames) return;
    languages_ = std::move(displayNames);
    if (languages_.size() < 2) accuracyHoverChanged(false);
    refresh();
}

void WordAccuracyCard::setRescoring(bool running, double progress) {
    if (!std::isfinite(progress)) progress = 0;
    progress = std::clamp(progress, 0.0, 1.0);
    if (rescoring_ == running && (!running || progress_ == progress)) return;
    rescoring_ = running;
    progress_ = progress;
    refresh();
}

void WordAccuracyCard::sortLanguageAccuracyRows(std::vector<LanguageAccuracyRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const LanguageAccuracyRow& a, const LanguageAccuracyRow& b) {
        const bool aUnknown = a.code == "unknown";
        const bool bUnknown = b.code == "unknown";
        if (aUnknown != bUnknown) return bUnknown;
        if (aUnknown) return false;
        return a.wordCount > b.wordCount;
    });
}

void WordAccuracyCard::accuracyHoverChanged(bool hovering) {
    // Every change drops the pending load; only a load that finishes after
    // 0.3 s of rest, uncancelled, opens the panel.
    ++hoverGeneration_;
    hoverDelay_.stop();
    loadPending_ = false;
    if (languages_.size() < 2 || !hovering) {
        closePanel();
        return;
    }
    hoverDelay_.start();
}

void WordAccuracyCard::rowsArrived(std::uint64_t generation, std::vector<LanguageAccuracyRow> rows) {
    if (generation != hoverGeneration_ || !loadPending_) return;
    loadPending_ = false;
    sortLanguageAccuracyRows(rows);
    languageAccuracyRows_ = std::move(rows);
    showAccuracyTooltip_ = true;
    if (figureGroup_ && figureGroup_->isVisible()) {
        FloatingPanels::showBelow(new LanguageAccuracyTooltipContent(languageAccuracyRows_), "overview-word-accuracy",
                                  figureGroup_, FloatingPanelLook::popover());
    }
}

void WordAccuracyCard::closePanel() {
    if (!showAccuracyTooltip_) return;
    showAccuracyTooltip_ = false;
    if (auto* panels = FloatingPanels::existingPanels()) panels->hide("overview-word-accuracy");
}

void WordAccuracyCard::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) accuracyHoverChanged(false);
    OverviewCard::hideEvent(event);
}

// Bits 2 and 3: the languages line (two languages or more) and the re-scoring row.
int WordAccuracyCard::bodyShape(const OverviewCardInputs& inputs) const {
    const auto& data = inputs.data;
    if (!data.hasKeystrokeData) return 0;
    return 1 | comparisonShapeBit(data.accuracyComparison) | (languages_.size() >= 2 ? 4 : 0) | (rescoring_ ? 8 : 0);
}

void WordAccuracyCard::buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) {
    const auto& data = inputs.data;
    if (!bodyShape(inputs)) {
        figureGroup_.clear();
        addEmptyState(column, QStringLiteral("Keep typing..."));
        return;
    }
    auto* group = new QWidget;
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(0, 0, 0, 0);
    groupRow->setSpacing(2);
    figure_ = new CountUpNumber(0, 1);
    styleOverviewFigure(figure_, overviewFigureFont(tokens::system28Bold(), -0.84));
    groupRow->addWidget(figure_, 0, Qt::AlignBottom);
    groupRow->addWidget(overviewLabel(QStringLiteral("%"), tokens::system14Medium(), tokens::white50()), 0,
                        Qt::AlignBottom);
    if (rescoring_) {
        auto* effect = new QGraphicsOpacityEffect(group);
        effect->setOpacity(0.6);
        group->setGraphicsEffect(effect);
    }
    new PanelHoverAnchor(
        group, this, [this](QWidget*) { accuracyHoverChanged(true); }, [this] { accuracyHoverChanged(false); });
    figureGroup_ = group;
    auto* row = new QHBoxLayout;
    row->addWidget(group);
    row->addStretch(1);
    column->addLayout(row);

    languageLine_ = nullptr;
    if (languages_.size() >= 2) {
        languageLine_ = overviewLabel(QString(), tokens::system10Medium(), tokens::white30());
        column->addWidget(languageLine_);
    }
    progressBar_ = nullptr;
    if (rescoring_) {
        auto* progressRow = new QWidget;
        progressRow->setAccessibleName(QStringLiteral("Updating scores"));
        auto* rowLayout = new QHBoxLayout(progressRow);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(6);
        progressBar_ = new QProgressBar;
        progressBar_->setRange(0, 1000);
        progressBar_->setTextVisible(false);
        progressBar_->setFixedSize(60, 4);
        progressBar_->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,0.1); border: none; "
                                                   "border-radius: 2px; } QProgressBar::chunk { background: "
                                                   "rgb(56,178,172); border-radius: 2px; }"));
        rowLayout->addWidget(progressBar_, 0, Qt::AlignVCenter);
        rowLayout->addWidget(overviewLabel(QStringLiteral("Updating scores\u2026"), tokens::system10Medium(),
                                           tokens::white30()));
        rowLayout->addStretch(1);
        column->addWidget(progressRow);
    }
    column->addStretch(1);
    comparison_ = addOverviewComparison(column, data.accuracyComparison);
    detail_ = overviewDetailRow("", "", "", "");
    column->addWidget(detail_);
}

void WordAccuracyCard::fillBody(const OverviewCardInputs& inputs, bool countUp) {
    if (!bodyShape(inputs)) return;
    const auto& data = inputs.data;
    setFigureValue(figure_, data.wordAccuracy, inputs, countUp, QStringLiteral("%"));
    if (languageLine_) {
        std::string summary;
        for (const auto& name : languages_) summary += (summary.empty() ? "" : ", ") + name;
        if (languageLine_->text() != overviewQText(summary)) {
            languageLine_->setText(overviewQText(summary));
            languageLine_->setAccessibleName(overviewQText("Active languages: " + summary));
        }
    }
    if (progressBar_) progressBar_->setValue(int(std::lround(progress_ * 1000)));
    if (comparison_) comparison_->setComparison(*data.accuracyComparison);
    setOverviewDetail(detail_, overview::accuracyRangeLabel(inputs.range), data.wordAccuracyAvg, "Keystroke",
                      overview::percentText(data.accuracy));
}

}  // namespace tarnwick
