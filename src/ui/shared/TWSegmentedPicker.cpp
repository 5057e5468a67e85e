#include "ui/shared/TWSegmentedPicker.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QtMath>

#include <algorithm>

#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/Painting.hpp"
#include "ui/shared/ShortcutHints.hpp"

namespace tarnwick {
namespace {

constexpr int kSegmentPaddingX = 12;
constexpr int kSegmentPaddingY = 4;
constexpr qreal kRowCornerRadius = 6;
// Room the badges take beyond the row: 3 pt up and to the right.
constexpr int kBadgeOverhang = 3;

QAccessibleInterface* segmentedPickerAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("tarnwick::TWSegmentedPicker") && object && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Grouping);
    }
    return nullptr;
}

void installPickerAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(segmentedPickerAccessible);
        return true;
    }();
    (void)installed;
}

int shortcutDigit(int key) { return key >= Qt::Key_1 && key <= Qt::Key_9 ? key - Qt::Key_0 : 0; }

}  // namespace

// One segment: a radio button for input and accessibility; the picker paints it.
class TWSegmentedPicker::Segment final : public QRadioButton {
public:
    Segment(const QString& title, int index, TWSegmentedPicker* picker)
        : QRadioButton(title, picker), index_(index), picker_(picker) {
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(tokens::system11Medium());
        return {qCeil(metrics.horizontalAdvance(text())) + 2 * kSegmentPaddingX,
                qCeil(metrics.height()) + 2 * kSegmentPaddingY};
    }

protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void enterEvent(QEnterEvent* event) override {
        picker_->segmentEntered(index_);
        QRadioButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        picker_->segmentLeft(index_);
        QRadioButton::leaveEvent(event);
    }
    void nextCheckState() override { picker_->setSelectedIndex(index_); }

private:
    int index_;
    TWSegmentedPicker* picker_;
};

TWSegmentedPicker::TWSegmentedPicker(QStringList labels, const QString& accessibilityLabel, QWidget* parent)
    : QWidget(parent) {
    installPickerAccessibility();
    setAccessibleName(accessibilityLabel);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    while (labels.size() > int(kMaximumPickerSegments)) labels.removeLast();
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new Segment(labels[i], i, this);
        segment->setChecked(i == 0);
        segments_.push_back(segment);
        auto* badge = new ShortcutHintBadge(QString::fromStdString(segmentBadgeKey(std::size_t(i))), this);
        badges_.push_back(badge);
    }
    qApp->installEventFilter(this);
    resize(sizeHint());
    layoutSegments();
}

void TWSegmentedPicker::setSelectedIndex(int index) {
    if (index < 0 || index >= count()) return;
    segments_[std::size_t(index)]->setChecked(true);
    if (index == selected_) return;
    selected_ = index;
    update();
    Q_EMIT selectionChanged(index);
}

TWSegmentedPicker::~TWSegmentedPicker() {
    for (const auto& badge : badges_) delete badge.data();  // they may stand on the window
}

void TWSegmentedPicker::setShowNumberBadges(bool show) {
    if (show == showNumberBadges_) return;
    showNumberBadges_ = show;
    if (show) placeBadges();
    for (const auto& badge : badges_) {
        if (!badge) continue;
        badge->setShown(show && isVisible());
        badge->raise();
    }
}

void TWSegmentedPicker::moveEvent(QMoveEvent*) { placeBadges(); }

void TWSegmentedPicker::hideEvent(QHideEvent*) {
    for (const auto& badge : badges_)
        if (badge) badge->setShown(false, false);
    showNumberBadges_ = false;
}

const ShortcutHintBadge* TWSegmentedPicker::badge(int index) const {
    return index >= 0 && index < count() ? badges_[std::size_t(index)] : nullptr;
}

QRect TWSegmentedPicker::segmentRect(int index) const { return segments_[std::size_t(index)]->geometry(); }

QRect TWSegmentedPicker::rowRect() const {
    return rect().adjusted(0, kBadgeOverhang, -kBadgeOverhang, 0);
}

QSize TWSegmentedPicker::sizeHint() const {
    int width = 0, height = 0;
    for (const auto* segment : segments_) {
        width += segment->sizeHint().width();
        height = std::max(height, segment->sizeHint().height());
    }
    return {width + kBadgeOverhang, height + kBadgeOverhang};
}

void TWSegmentedPicker::resizeEvent(QResizeEvent*) { layoutSegments(); }

void TWSegmentedPicker::layoutSegments() {
    const QRect row = rowRect();
    int x = row.left();
    for (auto* segment : segments_) {
        const int width = segment->sizeHint().width();
        segment->setGeometry(x, row.top(), width, row.height());
        x += width;
    }
    placeBadges();
}

void TWSegmentedPicker::placeBadges() {
    if (segments_.empty()) return;
    // Equal slots over the row; each badge centred over its slot with its
    // lower edge on the row's top edge, so it covers no label. The badges
    // stand on the window, which has the room above the row.
    QWidget* host = window();
    const QRect row = rowRect().translated(mapTo(host, QPoint(0, 0)));
    const qreal slot = qreal(row.width()) / qreal(count());
    for (int i = 0; i < count(); ++i) {
        ShortcutHintBadge* badge = badges_[std::size_t(i)];
        if (!badge) continue;
        if (badge->parentWidget() != host) {
            const bool shown = badge->isShown();
            badge->setParent(host);
            if (shown) badge->show();
        }
        const QSize size = badge->sizeHint();
        const int centre = qRound(row.left() + slot * (i + 0.5));
        const int bottom = std::max(size.height(), row.top() + kBadgeOverhang);
        badge->setGeometry(centre - size.width() / 2, bottom - size.height(), size.width(), size.height());
        badge->raise();
    }
}

void TWSegmentedPicker::segmentEntered(int index) {
    hover_.enter(std::size_t(index));
    update();
}

void TWSegmentedPicker::segmentLeft(int index) {
    hover_.leave(std::size_t(index));
    update();
}

bool TWSegmentedPicker::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int digit = shortcutDigit(key->key());
    if (digit == 0 || !isVisible() || !isEnabled()) return false;
    if (static_cast<QWidget*>(watched)->window() != window()) return false;
    const auto segment = segmentForShortcutDigit(digit, std::size_t(count()));
    if (!segment) return false;
    setSelectedIndex(int(*segment));
    return true;
}

void TWSegmentedPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(continuousRoundedRect(rowRect(), kRowCornerRadius));
    painter.fillRect(rowRect(), tokens::white04());
    painter.setFont(tokens::system11Medium());
    for (int i = 0; i < count(); ++i) {
        const QRect box = segmentRect(i);
        switch (segmentBackground(std::size_t(i), std::size_t(selected_), hover_.hovered())) {
            case SegmentBackground::selected: painter.fillRect(box, tokens::white08()); break;
            case SegmentBackground::hovered: painter.fillRect(box, tokens::white06()); break;
            case SegmentBackground::clear: break;
        }
        painter.setPen(i == selected_ ? tokens::teal() : tokens::white40());
        painter.drawText(box, Qt::AlignCenter, segments_[std::size_t(i)]->text());
    }
}

}  // namespace tarnwick
