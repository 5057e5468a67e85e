#pragma once

#include <QWidget>
#include <vector>

#include "training/TrainingFocusMistypePair.hpp"
#include "ui/shared/Pills.hpp"

class QScrollArea;

namespace tarnwick {

// One recent mistype: the typed word struck through in orange, an arrow, the
// corrected word. `compact` is the focus card's inline form (30 points high).
class TrainingMistypePairRow final : public QWidget {
    Q_OBJECT
public:
    TrainingMistypePairRow(TrainingFocusMistypePair pair, bool compact, QWidget* parent = nullptr);
    const TrainingFocusMistypePair& pair() const { return pair_; }
    bool isCompact() const { return compact_; }
    QSize sizeHint() const override;
    static int rowHeight(bool compact);
    // The text size a word of `text` gets in `width`: shrinks to 72 % before it is cut.
    static qreal fittedPixelSize(const QString& text, qreal width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TrainingFocusMistypePair pair_;
    bool compact_;
};

// All recent mistypes of a focus target in the floating hover panel: the
// eyebrow, the title "Recent mistypes", the explanation and the rows, which
// are built as they scroll into view; the list scrolls beyond 330 points.
// The floating window gives it its surface.
class TrainingMistypeExamplesPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 336;
    static constexpr int kMaxListHeight = 330;

    explicit TrainingMistypeExamplesPanel(std::vector<TrainingFocusMistypePair> pairs, QWidget* parent = nullptr);
    const std::vector<TrainingFocusMistypePair>& pairs() const { return pairs_; }
    QScrollArea* list() const { return list_; }
    int builtRowCount() const { return static_cast<int>(rows_.size()); }
    static QString eyebrowText(std::size_t count);

private:
    void buildVisibleRows();

    std::vector<TrainingFocusMistypePair> pairs_;
    QScrollArea* list_ = nullptr;
    QWidget* listContent_ = nullptr;
    std::vector<TrainingMistypePairRow*> rows_;
};

}  // namespace tarnwick
