#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "overview/LanguageAccuracyRow.hpp"
#include "overview/OverviewData.hpp"
#include "ui/shared/Cards.hpp"
#include "ui/shared/CountUpNumber.hpp"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace tarnwick {

class LanguageAccuracyTooltipContent;
class SparkLine;
class StatDetailRow;
class TrendComparisonLabel;

// What every grid card shows: one range's figures and whether the figures
// have been revealed (before that, counting figures read 0).
struct OverviewCardInputs {
    OverviewData data;
    OverviewTimeRange range = OverviewTimeRange::today;
    bool animateValues = false;
    bool operator==(const OverviewCardInputs&) const = default;
};

// The pieces the grid and share cards are made of: a text in a font and
// colour, the figure font with its letter spacing, the two-sided detail row
// (the right value in teal) and a comparison line when there is one.
QLabel* overviewLabel(const QString& text, const QFont& font, const QColor& color);
QFont overviewFigureFont(const QFont& base, qreal tracking);
StatDetailRow* overviewDetailRow(const std::string& leftLabel, const std::string& leftValue,
                                       const std::string& rightLabel, const std::string& rightValue);
void addOverviewComparison(QVBoxLayout* column, const std::optional<TrendComparison>& comparison);

// The colour of a correction rate (teal up to 3.0, yellow up to 8.0, orange above).
QColor correctionRateColor(double rate);

// A card's main figure, a `CountUpNumber` or, for a time, a `CountUpDuration`:
// given the figure font and filled top to bottom from white to white at 70 %.
void styleOverviewFigure(CountUpNumber* figure, const QFont& font);

// The share of clean and lost typing time: a thin bar in teal and orange with
// "3m 20s clean" and the lost percentage under it.
class TimeLostSplitBar final : public QWidget {
    Q_OBJECT
public:
    TimeLostSplitBar(double cleanMs, double lostMs, double lostPct, QWidget* parent = nullptr);
    // Shows other figures; repaints only when they differ.
    void setFigures(double cleanMs, double lostMs, double lostPct);

    // The clean and lost segments' widths in a bar `width` wide; any loss
    // keeps at least 2.
    static std::pair<double, double> segmentWidths(double cleanMs, double lostMs, double width);
    QString cleanText() const;
    QString lostText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double cleanMs_;
    double lostMs_;
    double lostPct_;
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
    QString accessibleTitle_;

private:
    CardHeader* header_;
    QWidget* body_ = nullptr;
    int spacing_;
    int shape_ = 0;
    std::optional<OverviewCardInputs> inputs_;
};

class CorrectionRateCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit CorrectionRateCard(QWidget* parent = nullptr);
    QColor rateColor() const;

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    QLabel* unit_ = nullptr;
    CountUpNumber* figure_ = nullptr;
    SparkLine* spark_ = nullptr;
};

class PeakWpmCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit PeakWpmCard(QWidget* parent = nullptr);

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    CountUpNumber* figure_ = nullptr;
    TrendComparisonLabel* comparison_ = nullptr;
    StatDetailRow* detail_ = nullptr;
};

class TimeLostCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit TimeLostCard(QWidget* parent = nullptr);

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    CountUpNumber* figure_ = nullptr;
    TimeLostSplitBar* split_ = nullptr;
    TrendComparisonLabel* comparison_ = nullptr;
    StatDetailRow* detail_ = nullptr;
};

class WordsTypedCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit WordsTypedCard(QWidget* parent = nullptr);

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    CountUpNumber* figure_ = nullptr;
    TrendComparisonLabel* comparison_ = nullptr;
    StatDetailRow* detail_ = nullptr;
};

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

// One application of the apps card: icon, name, and words typed.
using AppIconProvider = std::function<QIcon(const std::string& bundleId)>;
QIcon genericAppIcon(const std::string& bundleId);
struct AppRowContent {
    QLabel* icon;
    QLabel* name;
    QLabel* words;
};
AppRowContent addAppRowContent(QHBoxLayout* row, const AppCardData& app, const AppIconProvider& icons, int iconSize,
                               const QFont& nameFont, const QFont& wordsFont);
// Shows `app` in a row that showed `shown`: only what differs is set again.
void setAppRowContent(const AppRowContent& row, const AppCardData& app, const AppCardData& shown,
                      const AppIconProvider& icons, int iconSize);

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

// The top apps card: up to three rows, each showing its detail panel while
// the pointer is on it, and the average speed across every application.
class TopAppsCard final : public OverviewCard {
    Q_OBJECT
public:
    explicit TopAppsCard(AppIconProvider icons, QWidget* parent = nullptr);
    std::vector<QWidget*> rows() const;

    // The panel of `row`'s app, shown on the next turn of the event loop.
    void showDetailPanel(QWidget* row, const AppCardData& app);
    void hideDetailPanel(const AppCardData& app);
    static std::string panelOwner(const AppCardData& app) { return "overview-app-" + app.id; }

protected:
    int bodyShape(const OverviewCardInputs& inputs) const override;
    void buildBody(QVBoxLayout* column, const OverviewCardInputs& inputs) override;
    void fillBody(const OverviewCardInputs& inputs, bool countUp) override;

private:
    struct AppRow {
        QWidget* widget;
        AppRowContent content;
        AppCardData app;  // shown in the row
        AppCardData panelApp;  // whose panel the row's last entry opened
    };
    // The row `widget` was built as, while it is one of the body's.
    AppRow* rowOf(const QWidget* widget);

    AppIconProvider icons_;
    std::vector<AppRow> rows_;
    QLabel* footer_ = nullptr;
};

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
