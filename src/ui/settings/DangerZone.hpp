#pragma once

#include <functional>

#include <QWidget>

namespace tarnwick {

class ArmedConfirmRow;
class DatabaseManager;

// The Settings tab's danger zone: "Reset Stats" clears the typing data and
// keeps settings and exclusions; "Delete Everything" records a full reset and
// quits. Both ask before they act.
class DangerZone final : public QWidget {
    Q_OBJECT
public:
    // `database`: null, a reset does nothing. `requestFullResetAndQuit`
    // records the full reset, then quits through the ordinary path; the next start performs it.
    DangerZone(DatabaseManager* database, std::function<void()> requestFullResetAndQuit, QWidget* parent = nullptr);

private:
    void resetStats();
    void deleteEverything();

    DatabaseManager* database_;
    std::function<void()> requestFullResetAndQuit_;
    ArmedConfirmRow* reset_;
    ArmedConfirmRow* delete_;
};

}  // namespace tarnwick
