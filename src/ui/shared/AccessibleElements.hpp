#pragma once

#include <QAccessible>
#include <QRectF>
#include <QString>

#include <vector>

namespace tarnwick {

// What a painted widget shows that a screen reader should find as elements of
// their own: each has a name, a role and a place in the widget. A widget
// offers them by deriving from this besides QWidget and calling
// `enableAccessibleElements()` before its accessible object is first asked
// for; its accessible object then lists them before its child widgets. The
// list is read again on every question, so it follows what is painted.
class AccessibleElementSource {
public:
    struct Element {
        QString name;
        QRectF rect;  // in the widget's coordinates
        QAccessible::Role role = QAccessible::StaticText;
    };

    virtual ~AccessibleElementSource() = default;
    virtual std::vector<Element> accessibleElements() const = 0;
};

// Installs the accessible objects of element sources; once per process, GUI thread.
void enableAccessibleElements();

}  // namespace tarnwick
