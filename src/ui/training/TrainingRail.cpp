#include "ui/training/TrainingRail.hpp"

#include <QWidget>

#include <algorithm>
#include <utility>

#include "ui/shared/Cards.hpp"
#include "ui/training/TrainingFocusViews.hpp"

namespace tarnwick {

namespace {

constexpr qreal kRailStackSpacing = 6;

QString railMissRate(double rate) { return QString::asprintf("%.1f", rate) + QStringLiteral("% miss"); }
// A target without recent presses has no rate yet (its card says it is building evidence).
QString railMissRate(const TrainingFocusTarget& target) {
    return target.count < 1 ? QStringLiteral("-- miss") : railMissRate(target.rate);
}

bool isClickableRailRow(TrainingRail::Row::Kind kind) {
    using Kind = TrainingRail::Row::Kind;
    return kind == Kind::target || kind == Kind::watchlist || kind == Kind::cleared;
}

}  // namespace

std::vector<TrainingRail::Row> TrainingRail::rows(const QRectF& rail, const TrainingFocusLayoutMetrics& m,
                                                  const Content& content) {
    std::vector<Row> rows;
    qreal y = rail.top();
    const auto add = [&](Row row, qreal height) {
        row.rect = QRectF(rail.left(), y, rail.width(), height);
        y += height + kRailStackSpacing;
        rows.push_back(std::move(row));
    };
    const auto section = [&](const char* title, bool first) {
        Row row;
        row.kind = Row::Kind::section;
        row.glyph = QString::fromUtf8(title);  // shown upper-cased
        row.isFirst = first;
        add(std::move(row), m.railSectionHeight);
    };
    if (content.placeholders) {
        // The same two sections, filled with placeholders.
        const auto budget = railRowBudget(5, 3, false, m);
        section("Focus targets", true);
        for (int i = 1; i <= std::max(1, budget.targetRows); ++i) {
            Row row;
            row.kind = Row::Kind::skeleton;
            row.leading = QString::number(i);
            add(std::move(row), m.railRowHeight);
        }
        section("Watchlist", false);
        for (int i = 1; i <= std::max(1, budget.watchlistRows); ++i) {
            Row row;
            row.kind = Row::Kind::skeleton;
            row.leading = QStringLiteral("·");
            row.isMuted = true;
            add(std::move(row), m.railRowHeight);
        }
        return rows;
    }
    const bool showsClearedRow = content.showsClearedRow;
    const auto& list = content.targets;
    const auto& patterns = content.watchlist;
    const auto budget =
        railRowBudget(static_cast<int>(list.size()), static_cast<int>(patterns.size()), showsClearedRow, m);
    // With no selection the first target is marked, without being stored.
    const std::optional<std::string> activeId =
        content.selectedId ? content.selectedId : (list.empty() ? std::nullopt : std::optional(list.front().id));
    section("Focus targets", true);
    if (showsClearedRow) {
        Row row;
        row.kind = Row::Kind::cleared;
        row.glyph = QStringLiteral("Nothing to fix");
        add(std::move(row), m.railRowHeight);
    } else {
        for (int i = 0; i < budget.targetRows; ++i) {
            const auto& target = list[static_cast<std::size_t>(i)];
            Row row;
            row.kind = Row::Kind::target;
            row.id = target.id;
            row.leading = QString::number(target.rank);
            row.glyph = QString::fromStdString(target.glyph);
            row.trailing = railMissRate(target);
            row.isActive = activeId == target.id;
            add(std::move(row), m.railRowHeight);
        }
    }
    section("Watchlist", false);
    for (int i = 0; i < budget.watchlistRows; ++i) {
        const auto& pattern = patterns[static_cast<std::size_t>(i)];
        Row row;
        row.kind = Row::Kind::watchlist;
        row.id = pattern.id;
        row.leading = QStringLiteral("·");
        row.glyph = QString::fromStdString(pattern.glyph);
        row.trailing = railMissRate(pattern.rate);
        row.isActive = activeId == pattern.id;
        add(std::move(row), m.railRowHeight);
    }
    if (budget.hiddenWatchlist > 0) {
        Row row;
        row.kind = Row::Kind::overflow;
        row.leading = QStringLiteral("+");
        row.glyph = QStringLiteral("%1 more to watch").arg(budget.hiddenWatchlist);
        row.hiddenCount = budget.hiddenWatchlist;
        add(std::move(row), m.railRowHeight);
    }
    return rows;
}

TrainingRail::TrainingRail(QWidget* parent, std::function<void(std::size_t index)> onClick)
    : parent_(parent), onClick_(std::move(onClick)) {}

void TrainingRail::sync(const std::vector<Row>& rows, const TrainingFocusLayoutMetrics& m) {
    std::vector<int> kinds;
    for (const auto& row : rows) kinds.push_back(static_cast<int>(row.kind) * 2 + (row.isFirst ? 1 : 0));
    if (kinds != kinds_) {
        for (auto* widget : widgets_) delete widget;
        widgets_.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            QWidget* widget = nullptr;
            switch (row.kind) {
                case Row::Kind::section:
                    widget = new TrainingFocusRailSection(row.glyph, row.isFirst, parent_);
                    break;
                case Row::Kind::skeleton:
                    widget = new SkeletonRow(row.leading, QStringLiteral("·"), row.isMuted, parent_);
                    break;
                case Row::Kind::overflow: widget = new TrainingFocusRailOverflowRow(0, m, parent_); break;
                case Row::Kind::target:
                case Row::Kind::watchlist:
                case Row::Kind::cleared:
                    // The row is looked up when clicked: the widget outlives the row it was made for.
                    widget = new TrainingFocusRailRow({}, m, [onClick = onClick_, i] { onClick(i); }, parent_);
                    break;
            }
            widgets_.push_back(widget);
        }
        kinds_ = std::move(kinds);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        QWidget* widget = widgets_[i];
        switch (row.kind) {
            case Row::Kind::section:
            case Row::Kind::skeleton: break;
            case Row::Kind::overflow: {
                static_cast<TrainingFocusRailOverflowRow*>(widget)->setRow(row.hiddenCount, m);
                break;
            }
            case Row::Kind::target:
            case Row::Kind::watchlist:
            case Row::Kind::cleared: {
                using Kind = TrainingFocusRailRow::Kind;
                const Kind kind = row.kind == Row::Kind::target      ? Kind::target
                                  : row.kind == Row::Kind::watchlist ? Kind::watchlist
                                                                     : Kind::cleared;
                static_cast<TrainingFocusRailRow*>(widget)->setContent({kind, row.leading, row.glyph, row.trailing,
                                                                        row.isActive},
                                                                       m);
                break;
            }
        }
        widget->setGeometry(row.rect.toAlignedRect());
        widget->show();
    }
}

bool TrainingRail::click(const std::vector<Row>& rows, const std::string& id) const {
    for (std::size_t i = 0; i < rows.size() && i < widgets_.size(); ++i) {
        if (isClickableRailRow(rows[i].kind) && rows[i].id == id) {
            static_cast<TrainingFocusRailRow*>(widgets_[i])->click();
            return true;
        }
    }
    return false;
}

}  // namespace tarnwick
