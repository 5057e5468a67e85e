#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "models/CWEQuarantineFlag.hpp"
#include "models/DatabaseReadOnlyDiagnosticsSnapshot.hpp"

class QVBoxLayout;

class QPainter;

namespace tarnwick {

// The page both start-up failure screens share: a dark teal backdrop, a title,
// a message and cards of label/value rows whose values can be selected.
class StartupFailurePage : public QWidget {
    Q_OBJECT
public:
    StartupFailurePage(const QString& title, const QString& message, QWidget* parent = nullptr);

    // The pages' background over `area`: the window paints it under its
    // toolbar's strip while a page is shown.
    static void paintBackground(QPainter& painter, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

    using Row = std::pair<QString, QString>;
    void addCard(const std::vector<Row>& rows);
    void addWidget(QWidget* widget);
    void finish();
    static std::vector<Row> snapshotRows(const DatabaseReadOnlyDiagnosticsSnapshot& snapshot);

private:
    QVBoxLayout* layout_;
};

// "Database Diagnostics": why capture is paused after a quarantined migration.
class CWEDiagnosticsView final : public StartupFailurePage {
    Q_OBJECT
public:
    CWEDiagnosticsView(const CWEQuarantineFlag& flag, const std::optional<DatabaseReadOnlyDiagnosticsSnapshot>& snapshot,
                       QWidget* parent = nullptr);
};

// "Database Restore Check": a database bound to another installation, with
// the one confirmation that binds it to this one.
class DatabaseInstallIdentityRecoveryView final : public StartupFailurePage {
    Q_OBJECT
public:
    DatabaseInstallIdentityRecoveryView(const QString& reason, const std::optional<std::string>& detail,
                                        const std::optional<DatabaseReadOnlyDiagnosticsSnapshot>& snapshot,
                                        std::function<void()> onConfirm, QWidget* parent = nullptr);
};

// Why the history could not be opened (its key missing, the keyring locked or
// out of reach, a file the key does not open), with the actions that help.
class StartupProblemView final : public StartupFailurePage {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> tryAgain;          // shown when set
        std::function<void()> startNewHistory;   // shown when set
        std::function<void()> quit;
    };
    StartupProblemView(const QString& title, const QString& message, const QString& detail, Actions actions,
                       QWidget* parent = nullptr);
};

}  // namespace tarnwick
