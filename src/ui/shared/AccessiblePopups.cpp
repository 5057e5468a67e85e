#include "ui/shared/AccessiblePopups.hpp"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace tarnwick {

namespace {

std::vector<QPointer<QWidget>>& popups() {
    static std::vector<QPointer<QWidget>> added;
    return added;
}

std::vector<QWidget*> shownPopups() {
    std::vector<QWidget*> shown;
    for (const auto& popup : popups()) {
        if (popup && popup->isVisible()) shown.push_back(popup);
    }
    return shown;
}

// The application's windows as Qt lists them, then the shown popups.
class ApplicationWithPopups final : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(shownPopups().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows) return QAccessibleApplication::child(index);
        const auto shown = shownPopups();
        const auto at = static_cast<std::size_t>(index - windows);
        return at < shown.size() ? QAccessible::queryAccessibleInterface(shown[at]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto shown = shownPopups();
        const auto found = std::find(shown.begin(), shown.end(), child ? child->object() : nullptr);
        if (found == shown.end()) return QAccessibleApplication::indexOfChild(child);
        return QAccessibleApplication::childCount() + static_cast<int>(found - shown.begin());
    }
};

QAccessibleInterface* applicationFactory(const QString&, QObject* object) {
    return object && object == qApp ? new ApplicationWithPopups : nullptr;
}

}  // namespace

void AccessiblePopups::install() {
    static const bool installed = [] {
        QAccessible::installFactory(applicationFactory);
        return true;
    }();
    (void)installed;
}

void AccessiblePopups::add(QWidget* popup) {
    install();
    auto& added = popups();
    std::erase_if(added, [](const QPointer<QWidget>& gone) { return gone.isNull(); });
    added.emplace_back(popup);
}

}  // namespace tarnwick
