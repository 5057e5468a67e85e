#include "ui/settings/DangerZone.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/queries/ResetStatistics.hpp"
#include "settings/SettingsRules.hpp"
#include "ui/settings/ArmedConfirmRow.hpp"
#include "ui/settings/SettingsBackground.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/shared/DesignTokens.hpp"

namespace tarnwick {

using namespace settingsStyle;

DangerZone::DangerZone(DatabaseManager* database, std::function<void()> requestFullResetAndQuit, QWidget* parent)
    : QWidget(parent), database_(database), requestFullResetAndQuit_(std::move(requestFullResetAndQuit)) {
    setObjectName(QStringLiteral("dangerZone"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#dangerZone { background: %1; border-radius: 12px; }")
                      .arg(rgba(tokens::withOpacity(QColor(252, 129, 129), 0.04))));
    auto* layout = column(this);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* header = new QWidget;
    {
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 6);
        row->setSpacing(5);
        row->addWidget(symbolLabel("exclamationmark.triangle.fill", kErrorOrange));
        row->addWidget(textLabel(QStringLiteral("DANGER ZONE"), tokens::system11Medium(), kErrorOrange));
        row->addStretch(1);
    }
    layout->addWidget(header);

    reset_ = new ArmedConfirmRow("arrow.counterclockwise",
                                 {.title = QStringLiteral("Reset Stats"),
                                  .subtitle = QStringLiteral("Clear typing data, keep settings and exclusions"),
                                  .button = QStringLiteral("Reset"),
                                  .buttonName = QStringLiteral("Reset Stats"),
                                  .buttonDescription = QStringLiteral("Clears all typing data but keeps your settings"),
                                  .confirm = QStringLiteral("Confirm Reset"),
                                  .confirmName = QStringLiteral("Confirm Reset Stats"),
                                  .done = QStringLiteral("Done"),
                                  .doneMayCarryReason = true},
                                 [this] { resetStats(); });
    layout->addWidget(reset_);
    layout->addWidget(separator());
    delete_ = new ArmedConfirmRow(
        "xmark",
        {.title = QStringLiteral("Delete Everything"),
         .subtitle = QStringLiteral("Wipe all data, settings, and re-run onboarding"),
         .button = QStringLiteral("Delete"),
         .buttonName = QStringLiteral("Delete Everything"),
         .buttonDescription = QStringLiteral("Permanently removes all data, settings, and requires re-onboarding"),
         .confirm = QStringLiteral("Delete Everything"),
         .confirmName = QStringLiteral("Confirm Delete Everything"),
         .done = QStringLiteral("Deleted")},
        [this] { deleteEverything(); });
    layout->addWidget(delete_);
}

void DangerZone::resetStats() {
    reset_->showRunning();
    if (!database_) {
        reset_->showIdle();
        return;
    }
    runInBackground(this, [database = database_, this]() -> std::function<void()> {
        std::optional<std::string> failure;
        try {
            database->requireWriter()->write(&reset_statistics::resetStatistics);
        } catch (const std::exception& error) {
            AppLog::error(AppLog::EventID::settingsTabResetFailed, {}, error);
            failure = error.what();
        }
        // "Done" only once the reset is committed; a failure says why.
        return [this, failure] {
            reset_->showDone(failure ? qtext(*failure) : QStringLiteral("Done"), failure ? kErrorOrange : kTeal);
            QTimer::singleShot(SettingsRules::kDoneDisplayMs, this, [this] { reset_->showIdle(); });
        };
    });
}

void DangerZone::deleteEverything() {
    delete_->showDone();
    if (requestFullResetAndQuit_) requestFullResetAndQuit_();
}

}  // namespace tarnwick
