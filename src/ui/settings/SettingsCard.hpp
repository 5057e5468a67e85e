#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tarnwick {

class TWToggle;

// The content of one card of the Settings tab: a column of rows under the
// card's title. Its switches act when the user flips them, never while the
// card shows the stored state.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    // `title`: shown upper-cased over the rows; none for a card that draws its own.
    explicit SettingsCard(const QString& title, QWidget* parent = nullptr);

protected:
    // Marks the views being set from the state for its lifetime, so their
    // signals change nothing.
    class SyncScope {
    public:
        explicit SyncScope(SettingsCard& card);
        ~SyncScope();
        SyncScope(const SyncScope&) = delete;
        SyncScope& operator=(const SyncScope&) = delete;

    private:
        SettingsCard& card_;
        bool was_;
    };

    QVBoxLayout* rows() const { return rows_; }
    // `toggled`, not `clicked`: assistive technology flips a switch without a click.
    void onToggle(TWToggle* toggle, std::function<void()> action);

private:
    QVBoxLayout* rows_;
    bool syncing_ = false;
};

}  // namespace tarnwick
