#include "ui/shared/AccessibleElements.hpp"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace tarnwick {

namespace {

AccessibleElementSource* elementSourceOf(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget ? dynamic_cast<AccessibleElementSource*>(widget) : nullptr;
}

// One painted element: asks its widget for the element at its index each time.
class PaintedElementAccessible final : public QAccessibleInterface {
public:
    PaintedElementAccessible(QWidget* widget, int index) : widget_(widget), index_(index) {}

    bool isValid() const override { return element().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(widget_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        const auto shown = element();
        if (!shown) return {};
        if (kind == QAccessible::Name) return shown->name;
        if (kind == QAccessible::Description) return shown->description;
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const auto shown = element();
        if (!shown || !widget_) return {};
        const QRect local = shown->rect.toAlignedRect();
        return {widget_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override {
        const auto shown = element();
        return shown ? shown->role : QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        if (!widget_ || !widget_->isVisible()) state.invisible = true;
        return state;
    }

private:
    std::optional<AccessibleElementSource::Element> element() const {
        auto* source = elementSourceOf(widget_.data());
        if (!source) return std::nullopt;
        auto elements = source->accessibleElements();
        if (index_ < 0 || index_ >= static_cast<int>(elements.size())) return std::nullopt;
        return std::move(elements[static_cast<std::size_t>(index_)]);
    }

    QPointer<QWidget> widget_;
    int index_;
};

// The widget's own object: its painted elements first, then its child widgets.
class ElementSourceAccessible final : public QAccessibleWidget {
public:
    explicit ElementSourceAccessible(QWidget* widget) : QAccessibleWidget(widget) {}
    ~ElementSourceAccessible() override {
        for (const auto id : ids_) QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return elementCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0) return nullptr;
        const int elements = elementCount();
        if (index < elements) return element(index);
        return QAccessibleWidget::child(index - elements);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int elements = elementCount();
        for (int i = 0; i < elements && i < static_cast<int>(ids_.size()); ++i) {
            if (QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(i)]) == child) return i;
        }
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? -1 : index + elements;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (auto* widgetChild = QAccessibleWidget::childAt(x, y)) return widgetChild;
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        const auto elements = source()->accessibleElements();
        for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
            if (elements[static_cast<std::size_t>(i)].rect.contains(local)) return element(i);
        }
        return nullptr;
    }

private:
    AccessibleElementSource* source() const { return elementSourceOf(widget()); }
    int elementCount() const { return static_cast<int>(source()->accessibleElements().size()); }
    // Registered on first use and kept: an index past the current list answers as invalid.
    QAccessibleInterface* element(int index) const {
        while (static_cast<int>(ids_.size()) <= index) {
            ids_.push_back(QAccessible::registerAccessibleInterface(
                new PaintedElementAccessible(widget(), static_cast<int>(ids_.size()))));
        }
        return QAccessible::accessibleInterface(ids_[static_cast<std::size_t>(index)]);
    }

    mutable std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* elementSourceAccessibleFactory(const QString&, QObject* object) {
    if (!elementSourceOf(object)) return nullptr;
    return new ElementSourceAccessible(static_cast<QWidget*>(object));
}

}  // namespace

void enableAccessibleElements() {
    static const bool installed = [] {
        QAccessible::installFactory(elementSourceAccessibleFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tarnwick
