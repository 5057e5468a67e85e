#pragma once

#include <QAccessible>
#include <QRectF>
#include <QString>

#include <utility>
#include <vector>

namespace tarnwick {

// What a painted widget shows that a screen reader should find as elements of
// their own: each has a name, a role, a place in the widget and, where the
// name says a figure in words, the figure as shown for its description. A widget
// offers them by deriving from this besides QWidget and calling
// `enableAccessibleElements()` before its accessible object is first asked
// for; its accessible object then lists them before its child widgets. The
// list is read again on every question, so it follows what is painted.
class AccessibleElementSource {
public:
    struct Element {
        Element(QString name, QRectF rect, QAccessible::Role role = QAccessible::StaticText, QString description = {})
            : name(std::move(name)), rect(rect), role(role), description(std::move(description)) {}

        QString name;
        QRectF rect;  // in the widget's coordinates
        QAccessible::Role role = QAccessible::StaticText;
        QString description;  // what it shows, where the name says it in words
    };

    virtual ~AccessibleElementSource() = default;
    virtual std::vector<Element> accessibleElements() const = 0;
};

// Installs the accessible objects of element sources; once per process, GUI thread.
void enableAccessibleElements();

}  // namespace tarnwick
