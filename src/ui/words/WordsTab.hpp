#pragma once

#include <QPointer>
#include <QStaticText>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drills/DrillDiagnosis.hpp"
#include "models/queries/ProblemWordQueries.hpp"
#include "shared/Signal.hpp"
#include "ui/shared/MotionPresets.hpp"
#include "words/KeystrokeReplayStep.hpp"
#include "words/ProblemWordPresentation.hpp"
#include "words/ProblemWordsStore.hpp"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QShortcut;
class QVariantAnimation;
class QVBoxLayout;

namespace tarnwick {

class ShortcutHintBadge;
class ShortcutHintState;
class WordsTabRow;

// The Words tab: one card with the "Practice Weak Words" button and the table
// of problem words; a row expands to replay how the word was last typed.
// Ctrl+T starts the drill, Ctrl+Up / Ctrl+Down move the selection and Return
// toggles the selected row. While shown it starts the store and asks it for a
// foreground refresh.
class WordsTab final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ProblemWordsStore> store;  // required
        std::function<void(const DrillDiagnosis&)> onStartDrill;
        DatabaseManager* db = nullptr;
        // The keyboard layout in use; none: "".
        std::function<std::string()> currentLayoutID;
        // Reads the last drill of each word on the layout; may block. None: the database's.
        std::function<std::map<std::string, std::int64_t>(const std::vector<std::string>& words,
                                                          const std::string& layoutID)>
            lastDrilledTimestamps;
        // Reads a word's replay for an expanded row; none: the database's.
        std::function<std::optional<std::vector<KeystrokeReplayStep>>(const std::string& word)> replayLoader;
        // Seconds since 1970, which "42s ago" counts from; none: the wall clock.
        std::function<double()> nowSeconds;
    };

    explicit WordsTab(Dependencies dependencies, QWidget* parent = nullptr);
    ~WordsTab() override;

    void toggleExpanded(const std::string& finalWord);
    void selectNext();
    void selectPrevious();
    void toggleSelected();
    void startProblemWordsDrill();

    const std::optional<std::string>& expandedWord() const { return expandedWord_; }
    std::optional<int> selectedIndex() const { return selectedIndex_; }
    bool isLoadingDrill() const { return isLoadingDrill_; }
    bool animateValues() const { return animateValues_; }
    QPushButton* drillButton() const { return drillButton_; }
    // The loading or empty text while one shows, else empty.
    QString bodyText() const;
    std::vector<WordsTabRow*> rows() const;

    static constexpr const char* kLoadingText = "Finding your problem words\u2026";
    static constexpr const char* kEmptyText = "No active problem words \u2014 keep typing!";

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void storeChanged();
    void showBody();
    void buildList();
    void showRows();
    void updateRows();
    void updateDrillButton();
    void followCommandKey(bool held);

    Dependencies dependencies_;
    std::shared_ptr<ProblemWordsStore> store_;
    bool animateValues_ = false;
    bool hasPainted_ = false;  // the first frame was drawn; every row may be built
    std::optional<std::string> expandedWord_;
    std::optional<int> selectedIndex_;
    bool isLoadingDrill_ = false;
    std::optional<bool> drillButtonDisabled_;  // what the button was last drawn as
    std::shared_ptr<std::atomic<bool>> drillTask_;  // set: the preparation is cancelled
    // What the body was last built from.
    std::vector<problem_word_queries::ProblemWord> shownWords_;
    std::vector<DrillAttribution> shownAttributions_;
    ProblemWordsStore::TrendSignals shownSignals_;
    std::optional<bool> shownLoaded_;

    QPushButton* drillButton_;
    ShortcutHintBadge* drillBadge_;
    ShortcutHintBadge* listBadge_ = nullptr;
    QVBoxLayout* bodyLayout_;
    QPointer<QLabel> bodyLabel_;
    QPointer<QWidget> list_;
    QPointer<QVBoxLayout> rowsColumn_;  // the rows, then a stretch
    std::vector<QPointer<WordsTabRow>> rows_;
    std::vector<QShortcut*> listShortcuts_;    // Ctrl+T, Ctrl+Down, Ctrl+Up
    std::vector<QShortcut*> returnShortcuts_;  // Return and Enter
    ScopedConnection storeConnection_;
    ScopedConnection commandConnection_;
    QTimer lastSeenClock_;  // while shown: "16s ago" counts on
};

// One row block of the table: the seven cells and, while expanded, the replay.
// The row paints its cells itself (a switch to the tab builds every row, and a
// widget per cell costs a polish and a layout each); the trend arrow, which
// has its own tooltip, and the replay are its only child widgets. The cells
// are still the row's accessible children, named by their texts.
class WordsTabRow final : public QWidget {
    Q_OBJECT
public:
    WordsTabRow(int rank, const problem_word_queries::ProblemWord& word,
                const std::vector<DrillAttribution>& attributions, const ProblemWordsStore::TrendSignals& signals,
                bool animateValues, DatabaseManager* db,
                std::function<std::optional<std::vector<KeystrokeReplayStep>>(const std::string&)> replayLoader,
                std::function<double()> nowSeconds = {}, QWidget* parent = nullptr);

    const std::string& finalWord() const { return word_.finalWord; }
    // Shows `word` at `rank`, changing only what differs. The row stays expanded,
    // its replay playing on, while its word stays the same.
    void setContent(int rank, const problem_word_queries::ProblemWord& word,
                    const std::vector<DrillAttribution>& attributions, const ProblemWordsStore::TrendSignals& signals,
                    bool animateValues);
    void setExpanded(bool expanded);
    bool isExpanded() const { return expanded_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // Counts the numbers up from 0 to their values.
    void animateValues();
    // The Last Seen cell again, as the clock has moved on.
    void refreshLastSeen();
    // The text of cell `column` (0 rank ... 5 last seen) as shown now; "" for the chevron.
    QString cellText(int column) const;
    // Where cell `column` lies in the row.
    QRect cellRect(int column) const;
    QWidget* trendArrow() const { return trendArrow_; }
    QWidget* replayView() const { return replay_; }

    static constexpr int kCellCount = 7;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // A text cell: its text, laid out once per change.
    struct TextCell {
        QString text;
        QStaticText layout;
    };

    void setCellText(TextCell& cell, const QString& text);
    void setTrend(const std::optional<DrillAttribution>& attribution, const ProblemWordsStore::TrendSignals& signals);
    // Moves the shown numbers to the word's values, counting along `timing` when given.
    void countTo(std::optional<MotionTiming> timing);
    void turnChevron(bool animated);
    // The height of the cells' band; the replay sits below it.
    int cellsHeight() const;
    void placeTrendArrow();
    void paintText(QPainter& painter, const TextCell& cell, const QFont& font, const QColor& color, QRect rect) const;
    QString lastSeenText() const;

    problem_word_queries::ProblemWord word_;
    bool hasContent_ = false;
    DatabaseManager* db_;
    std::function<std::optional<std::vector<KeystrokeReplayStep>>(const std::string&)> replayLoader_;
    std::function<double()> nowSeconds_;  // none: the wall clock
    bool expanded_ = false;
    bool selected_ = false;
    TextCell rankCell_;
    TextCell wordCell_;
    TextCell mistypeCell_;
    TextCell lastSeenCell_;
    QColor rateColor_;
    // The numbers shown now and where they count from; the count runs on `countUp_`.
    double shownRate_ = 0;
    double shownErrors_ = 0;
    double rateFrom_ = 0;
    double errorsFrom_ = 0;
    QVariantAnimation* countUp_ = nullptr;  // made on the first count
    QWidget* trendArrow_ = nullptr;
    std::optional<ProblemWordPresentation::CombinedTrend> shownTrend_;  // what the arrow shows
    qreal chevronAngle_ = 0;  // 0 points right, 90 down (expanded)
    QVariantAnimation* chevronTurn_ = nullptr;  // made on the first turn
    QPointer<QWidget> replay_;
};

}  // namespace tarnwick
