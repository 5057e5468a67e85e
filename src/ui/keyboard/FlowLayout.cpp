#include "ui/keyboard/FlowLayout.hpp"

#include <QWidget>
#include <algorithm>
#include <vector>

namespace tarnwick {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QSize FlowLayout::sizeHint() const {
    // On one line, as wide as its items.
    int width = 0;
    int height = 0;
    for (const auto* item : items_) {
        const QSize size = item->sizeHint();
        width += (width > 0 ? gap_ : 0) + size.width();
        height = std::max(height, size.height());
    }
    return {width, height};
}

QSize FlowLayout::minimumSize() const {
    int width = 0;
    for (const auto* item : items_) width = std::max(width, item->sizeHint().width());
    return {width, heightForWidth(width)};
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    struct Line {
        std::vector<std::pair<QLayoutItem*, QSize>> items;
        int height = 0;
    };
    std::vector<Line> lines(1);
    int x = 0;
    for (auto* item : items_) {
        const QSize size = item->sizeHint();
        // The first item of a line always fits; one that ends exactly at the edge stays.
        if (!lines.back().items.empty() && x + gap_ + size.width() > rect.width()) {
            lines.emplace_back();
            x = 0;
        }
        if (!lines.back().items.empty()) x += gap_;
        lines.back().items.emplace_back(item, size);
        lines.back().height = std::max(lines.back().height, size.height());
        x += size.width();
    }
    int y = rect.top();
    int height = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (i > 0) height += gap_;
        height += line.height;
        if (place) {
            int left = rect.left();
            for (const auto& [item, size] : line.items) {
                item->setGeometry(QRect(QPoint(left, y + (line.height - size.height()) / 2), size));
                left += size.width() + gap_;
            }
        }
        y += line.height + gap_;
    }
    return height;
}

}  // namespace tarnwick
