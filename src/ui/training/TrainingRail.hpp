#pragma once

#include <QRectF>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "training/TrainingFocusLayoutMetrics.hpp"
#include "training/TrainingSnapshot.hpp"

class QWidget;

namespace tarnwick {

// The rail beside the Training tab's card: a section of the focus targets
// (or the cleared row when nothing is queued) and one of the watchlist,
// with a "+N more to watch" row when the patterns do not all fit; while the
// tab loads or collects its baseline, the same sections of placeholders. Its
// rows are widgets of the tab, kept while the same kinds of rows show, so a
// new selection or text keeps the row under the pointer lit.
class TrainingRail {
public:
    // One row of the rail as laid out for the current size.
    struct Row {
        enum class Kind { section, target, watchlist, cleared, overflow, skeleton };
        Kind kind = Kind::section;
        QRectF rect;
        std::string id;  // target or pattern id
        QString leading, glyph, trailing;
        bool isActive = false;
        bool isFirst = false;  // a section without a rule above it
        bool isMuted = false;  // a muted skeleton row
        int hiddenCount = 0;   // the patterns an overflow row counts
    };
    // What the rail lists; borrowed while its rows are laid out.
    struct Content {
        bool placeholders = false;     // loading or collecting the baseline
        bool showsClearedRow = false;  // nothing queued
        const std::vector<TrainingFocusTarget>& targets;
        const std::vector<WatchlistPattern>& watchlist;
        // The selected target or pattern; none marks the first target.
        const std::optional<std::string>& selectedId;
    };
    // The rows within `rail`, top to bottom.
    static std::vector<Row> rows(const QRectF& rail, const TrainingFocusLayoutMetrics& m, const Content& content);

    // The row widgets are made as children of `parent`; a click on a
    // target, watchlist or cleared row hands its index to `onClick`.
    TrainingRail(QWidget* parent, std::function<void(std::size_t index)> onClick);
    TrainingRail(const TrainingRail&) = delete;
    TrainingRail& operator=(const TrainingRail&) = delete;

    // Shows `rows`, remaking the widgets when the kinds of rows changed.
    void sync(const std::vector<Row>& rows, const TrainingFocusLayoutMetrics& m);
    // Clicks the target, watchlist or cleared row of `rows` showing `id`; false when none shows it.
    bool click(const std::vector<Row>& rows, const std::string& id) const;
    // The row widgets in order.
    const std::vector<QWidget*>& widgets() const { return widgets_; }

private:
    QWidget* parent_;
    std::function<void(std::size_t)> onClick_;
    std::vector<QWidget*> widgets_;
    std::vector<int> kinds_;  // the kind of row each widget stands for
};

}  // namespace tarnwick
