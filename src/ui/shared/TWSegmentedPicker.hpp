#pragma once

#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "view_components/SegmentedPickerState.hpp"

namespace tarnwick {

class ShortcutHintBadge;

// A row of segments, one per case of a small enumeration (at most nine), each
// as wide as its title. Clicking a segment, or pressing Ctrl+Alt with its
// digit anywhere in the window, selects it at once. While number badges are
// on, each segment shows "Alt+" and its digit. Assistive technologies see a
// radio group named by the accessibility label.
//
// The badges stand 3 pt above and to the right of the row, so the control
// keeps a 3 pt margin there for them.
class TWSegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    TWSegmentedPicker(QStringList labels, const QString& accessibilityLabel, QWidget* parent = nullptr);

    // An enumeration's cases in declaration order, titled by `label`; `onSelect`
    // receives each new selection.
    template <typename Item, std::size_t N>
    static TWSegmentedPicker* forCases(const std::array<Item, N>& cases, Item selection,
                                       const std::function<QString(Item)>& label, const QString& accessibilityLabel,
                                       std::function<void(Item)> onSelect, QWidget* parent = nullptr) {
        static_assert(N <= kMaximumPickerSegments, "one digit per segment");
        QStringList labels;
        int selected = 0;
        for (std::size_t i = 0; i < N; ++i) {
            labels << label(cases[i]);
            if (cases[i] == selection) selected = static_cast<int>(i);
        }
        auto* picker = new TWSegmentedPicker(labels, accessibilityLabel, parent);
        picker->setSelectedIndex(selected);
        QObject::connect(picker, &TWSegmentedPicker::selectionChanged, picker,
                         [cases, onSelect = std::move(onSelect)](int index) { onSelect(cases[std::size_t(index)]); });
        return picker;
    }

    int count() const { return static_cast<int>(segments_.size()); }
    int selectedIndex() const { return selected_; }
    // Selects without animation; emits `selectionChanged` when it changes.
    void setSelectedIndex(int index);
    std::optional<std::size_t> hoveredIndex() const { return hover_.hovered(); }

    bool showNumberBadges() const { return showNumberBadges_; }
    void setShowNumberBadges(bool show);
    // The badge over segment `index`, for tests.
    const ShortcutHintBadge* badge(int index) const;
    // The rectangle of segment `index` in this widget.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    ~TWSegmentedPicker() override;

Q_SIGNALS:
    void selectionChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Segment;
    friend class Segment;

    void segmentEntered(int index);
    void segmentLeft(int index);
    void layoutSegments();
    void placeBadges();
    QRect rowRect() const;

    std::vector<Segment*> segments_;
    // Shown, they stand on the window above the row, where they cover no label.
    std::vector<QPointer<ShortcutHintBadge>> badges_;
    int selected_ = 0;
    SegmentHover hover_;
    bool showNumberBadges_ = false;
};

}  // namespace tarnwick
