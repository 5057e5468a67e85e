#pragma once

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "settings/DatabaseBackupManager.hpp"
#include "settings/SettingsRules.hpp"
#include "ui/settings/PassphraseDialog.hpp"
#include "ui/settings/SettingsCard.hpp"

class QLabel;
class QPushButton;

namespace tarnwick {

class CaptureCoordinator;
class Preferences;
class SecretStore;
class SettingsStore;

// The Settings tab's "Data" card: export and import of the whole typing
// history with a passphrase, the diagnostics copied to the clipboard, and the
// automatic backups (on or off, their state, confirming and changing their
// passphrase). The backup manager's work runs on the task pool and reports
// back here; one passphrase sheet is open at a time.
class DataCard final : public SettingsCard {
    Q_OBJECT
public:
    struct Dependencies {
        SettingsStore* store = nullptr;              // required: capture resumes as it says after an import
        Preferences* preferences = nullptr;          // required: where a chosen import file waits
        std::shared_ptr<DatabaseBackupManager> backups;  // null: the buttons do nothing
        std::shared_ptr<SecretStore> secretStore;        // for "Forgot?": whether a backup key is stored
        std::function<CaptureCoordinator*()> coordinator;
        // Builds the diagnostic report off the main thread; the text arrives on it.
        std::function<void(std::function<void(std::string)>)> generateDiagnosticReport;
        // The file dialogs; by default `TransferFileDialogs::shared()`. An empty path is a cancel.
        std::function<std::filesystem::path(QWidget* parent, const QString& suggestedName)> chooseExportFile;
        std::function<std::filesystem::path(QWidget* parent)> chooseImportFile;
        // After an import replaced the database: what else shows it reads it again.
        std::function<void()> imported;
    };

    explicit DataCard(Dependencies dependencies, QWidget* parent = nullptr);
    ~DataCard() override;

    const BackupStatus& backupStatus() const { return backupStatus_; }
    PassphraseDialog* openDialog() const { return dialog_; }

    // Shows the state: the buttons or their progress, the backups' status and errors.
    void syncFromState();
    // Re-reads the backup status (and whether a key is stored) in the background.
    void refreshBackupStatus();

private:
    // The flows behind the card's buttons.
    void startExport();
    void startCopyDiagnostics();
    void chooseImportFile();
    void beginImportPassphraseEntry();
    void beginPassphraseConfirmation();
    void setAutoBackupEnabled(bool on);
    void showChangePassphrase(bool reset);

    void addTransferRows();
    void addBackupRows();
    void addPassphraseRows();

    void presentDialog(PassphraseDialog* dialog);
    void closeDialog();
    // A passphrase on its way to the background: one wiped copy, shared.
    using HeldPassphrase = std::shared_ptr<const SecretText>;
    static HeldPassphrase hold(const SecretText& passphrase);
    std::optional<std::string> exportWithPassphrase(const SecretText& passphrase);
    std::optional<std::string> submitPassphraseEntry(const SecretText& passphrase);
    std::optional<std::string> importWithPassphrase(const SecretText& passphrase);
    std::optional<std::string> confirmBackupPassphrase(const SecretText& passphrase);
    std::optional<std::string> enableAutoBackup(const SecretText& passphrase);
    std::optional<std::string> changeBackupPassphrase(const SecretText& passphrase, bool reset);
    void runExport(std::filesystem::path destination, HeldPassphrase passphrase);
    void runImport(std::filesystem::path source, HeldPassphrase passphrase);
    void finishImport(const std::optional<std::string>& failure);
    std::string pendingImportPath() const;
    void setPendingImportPath(const std::string& path);
    CaptureCoordinator* coordinator() const;

    Dependencies deps_;
    SettingsActionState exportState_ = SettingsActionState::idle;
    SettingsActionState importState_ = SettingsActionState::idle;
    SettingsActionState feedbackState_ = SettingsActionState::idle;
    BackupStatus backupStatus_;
    bool hasBackupKey_ = false;
    // Reads of the backup status run side by side; only the latest one's answer is shown.
    std::uint64_t backupStatusRead_ = 0;
    std::optional<std::string> backupActionError_;
    bool errorIsStatusRead_ = false;  // the error shown is a failed status read's: the next good one clears it
    std::optional<std::filesystem::path> selectedImportPath_;
    ImportDialogMode importDialogMode_ = ImportDialogMode::importFile;
    QPointer<PassphraseDialog> dialog_;

    QPushButton* exportButton_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QLabel* importStatus_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QLabel* copyStatus_ = nullptr;
    TWToggle* autoBackup_ = nullptr;
    QLabel* lastBackup_ = nullptr;
    QLabel* backupCount_ = nullptr;
    QLabel* lastFailure_ = nullptr;
    QWidget* lastFailureBox_ = nullptr;
    QWidget* confirmRow_ = nullptr;
    QWidget* passphraseRow_ = nullptr;
    QPushButton* forgotButton_ = nullptr;
    QLabel* actionError_ = nullptr;
    QWidget* actionErrorBox_ = nullptr;
};

}  // namespace tarnwick
