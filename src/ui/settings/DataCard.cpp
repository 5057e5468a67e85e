#include "ui/settings/DataCard.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <exception>
#include <utility>

#include "capture/CaptureCoordinator.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "models/KeychainStore.hpp"
#include "settings/BackupError.hpp"
#include "settings/SettingsStore.hpp"
#include "shared/Preferences.hpp"
#include "ui/settings/SettingsBackground.hpp"
#include "ui/settings/SettingsRows.hpp"
#include "ui/settings/SettingsStyle.hpp"
#include "ui/settings/TransferFileDialogs.hpp"
#include "ui/shared/DesignTokens.hpp"
#include "ui/shared/DialogLook.hpp"
#include "ui/shared/TWToggle.hpp"

namespace tarnwick {

using namespace settingsStyle;

namespace {

using Event = AppLog::EventID;

// Runs a backup-manager call for an open passphrase dialog: the dialog waits
// (its submit disabled) and shows the error text, if any, when the call ends.
struct DialogCall {
    QPointer<PassphraseDialog> dialog;
    void begin() const {
        if (!dialog) return;
        dialog->form()->setErrorOverride(std::nullopt);
        dialog->setBusy(true);
    }
    void fail(const std::string& text) const {
        if (!dialog) return;
        dialog->setBusy(false);
        dialog->form()->setErrorOverride(qtext(text));
    }
};

// A status text that stands in for a button while its work runs or just ended.
QLabel* actionStatusLabel() {
    auto* label = textLabel(QString(), tokens::system10Medium(), white(0.40));
    label->hide();
    return label;
}

// Whether the keyring holds the backup key; an unreadable key counts as missing.
bool backupKeyStored(const std::shared_ptr<SecretStore>& secrets) {
    if (!secrets) return false;
    try {
        KeychainStore keychain(*secrets);
        return keychain.read(KeychainStore::kService, KeychainStore::kBackupKeyAccount).has_value();
    } catch (const std::exception& error) {
        logCaughtError("data_card.backup_key_read", error);
        return false;
    }
}

}  // namespace

DataCard::DataCard(Dependencies dependencies, QWidget* parent)
    : SettingsCard(QStringLiteral("Data"), parent), deps_(std::move(dependencies)) {
    if (!deps_.chooseExportFile) {
        deps_.chooseExportFile = [backups = deps_.backups](QWidget* parent, const QString& suggestedName) {
            return TransferFileDialogs::shared().chooseExportFile(parent, suggestedName, backups);
        };
    }
    if (!deps_.chooseImportFile) {
        deps_.chooseImportFile = [backups = deps_.backups](QWidget* parent) {
            return TransferFileDialogs::shared().chooseImportFile(parent, backups);
        };
    }
    addTransferRows();
    addBackupRows();
    addPassphraseRows();
}

DataCard::~DataCard() {
    // The sheet's parent is the window: it would outlive the card.
    if (dialog_) {
        dialog_->dismiss();
        delete dialog_.data();
    }
}

void DataCard::addTransferRows() {
    exportButton_ = plainPill(QStringLiteral("Export"));
    exportStatus_ = actionStatusLabel();
    connect(exportButton_, &QPushButton::clicked, this, [this] { startExport(); });
    rows()->addWidget(controlRow(rowLabel("square.and.arrow.up", QStringLiteral("Export Typing Data...")),
                                 {exportButton_, exportStatus_}));
    rows()->addWidget(separator());

    importButton_ = plainPill(QStringLiteral("Import"));
    importStatus_ = actionStatusLabel();
    connect(importButton_, &QPushButton::clicked, this, [this] { chooseImportFile(); });
    rows()->addWidget(controlRow(rowLabel("square.and.arrow.down", QStringLiteral("Import Typing Data...")),
                                 {importButton_, importStatus_}));
    rows()->addWidget(separator());

    copyButton_ = plainPill(QStringLiteral("Copy"));
    copyStatus_ = actionStatusLabel();
    connect(copyButton_, &QPushButton::clicked, this, [this] { startCopyDiagnostics(); });
    rows()->addWidget(
        controlRow(rowLabel("doc.on.clipboard", QStringLiteral("Copy Diagnostics")), {copyButton_, copyStatus_}));
    rows()->addWidget(separator());
}

void DataCard::addBackupRows() {
    autoBackup_ = new TWToggle;
    autoBackup_->setAccessibleName(QStringLiteral("Auto-Backup"));
    // The switch shows the stored status; a tap asks for the change.
    autoBackup_->setOverrideTap([this] { setAutoBackupEnabled(!backupStatus_.autoBackupEnabled); });
    onToggle(autoBackup_, [this] {
        syncFromState();  // the switch only shows the stored status
        QTimer::singleShot(0, this, [this] { setAutoBackupEnabled(!backupStatus_.autoBackupEnabled); });
    });
    rows()->addWidget(
        controlRow(rowLabel("externaldrive.badge.icloud", QStringLiteral("Auto-Backup")), {autoBackup_}));
    lastBackup_ = textLabel(QString(), tokens::system10Medium(), white(0.40));
    lastBackup_->setObjectName(QStringLiteral("lastBackup"));
    rows()->addWidget(indented(lastBackup_, 0, 4));
    backupCount_ = textLabel(QString(), tokens::system10Medium(), white(0.40));
    backupCount_->setObjectName(QStringLiteral("backupCount"));
    rows()->addWidget(indented(backupCount_, 0, 0));
    lastFailureBox_ = symbolLine("exclamationmark.triangle.fill", QString(), kErrorOrange, &lastFailure_);
    lastFailureBox_->setContentsMargins(0, 4, 0, 0);
    lastFailureBox_->hide();
    rows()->addWidget(lastFailureBox_);
}

void DataCard::addPassphraseRows() {
    auto* confirm = pillButton(QStringLiteral("Confirm Now"), kPaleYellow, tokens::withOpacity(kAmber, 0.16),
                               tokens::withOpacity(kAmber, 0.35));
    connect(confirm, &QPushButton::clicked, this, [this] { beginPassphraseConfirmation(); });
    auto* confirmLabel = new QWidget;
    {
        auto* row = new QHBoxLayout(confirmLabel);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(symbolLabel("exclamationmark.triangle.fill", kAmber));
        row->addWidget(textLabel(QStringLiteral("Confirm your backup passphrase"), tokens::system12Regular(),
                                 white(0.95)));
    }
    confirmRow_ = new QWidget;
    {
        auto* rows = column(confirmRow_);
        rows->addWidget(separator());
        rows->addWidget(controlRow(confirmLabel, {confirm}));
    }
    rows()->addWidget(confirmRow_);

    auto* change = plainPill(QStringLiteral("Change"));
    connect(change, &QPushButton::clicked, this, [this] { showChangePassphrase(false); });
    forgotButton_ = pillButton(QStringLiteral("Forgot?"), kPaleYellow, tokens::withOpacity(kAmber, 0.15),
                               tokens::withOpacity(kAmber, 0.35));
    connect(forgotButton_, &QPushButton::clicked, this, [this] { showChangePassphrase(true); });
    passphraseRow_ = new QWidget;
    {
        auto* rows = column(passphraseRow_);
        rows->addWidget(separator());
        rows->addWidget(controlRow(rowLabel(nullptr, QStringLiteral("Backup Passphrase")), {change, forgotButton_}));
    }
    rows()->addWidget(passphraseRow_);

    actionError_ = textLabel(QString(), tokens::system10Medium(), kErrorOrange);
    actionError_->setObjectName(QStringLiteral("backupActionError"));
    actionError_->setWordWrap(true);
    actionError_->setContentsMargins(0, 6, 0, 6);
    actionErrorBox_ = new QWidget;
    {
        auto* rows = column(actionErrorBox_);
        rows->addWidget(separator());
        rows->addWidget(actionError_);
    }
    actionErrorBox_->hide();
    rows()->addWidget(actionErrorBox_);
}

void DataCard::syncFromState() {
    const SyncScope scope(*this);
    const auto showState = [](QPushButton* button, QLabel* status, SettingsActionState state, const char* working,
                              const char* done) {
        const auto text = SettingsRules::actionStateText(state, working, done);
        // The status stands in the button's place at its height: the row keeps still.
        status->setMinimumHeight(button->sizeHint().height());
        button->setVisible(!text);
        status->setVisible(text.has_value());
        if (text) {
            status->setText(qtext(*text));
            status->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                                      .arg(rgba(state == SettingsActionState::done ? kTeal : white(0.40))));
        }
    };
    showState(exportButton_, exportStatus_, exportState_, "Exporting...", "Exported");
    showState(importButton_, importStatus_, importState_, "Importing...", "Imported");
    showState(copyButton_, copyStatus_, feedbackState_, "Copying...", "Copied");
    autoBackup_->setOn(backupStatus_.autoBackupEnabled);
    QString date = QStringLiteral("No backups yet");
    if (backupStatus_.lastBackupDate) {
        date = QLocale().toString(QDateTime::fromMSecsSinceEpoch(*backupStatus_.lastBackupDate),
                                  QLocale::ShortFormat);
    }
    lastBackup_->setText(QStringLiteral("Last backup: ") + date);
    backupCount_->setText(qtext(SettingsRules::backupCountText(backupStatus_.backupCount)));
    const bool failed = backupStatus_.lastError && !backupStatus_.lastError->empty();
    lastFailure_->setText(failed ? QStringLiteral("Last backup failed: ") + qtext(*backupStatus_.lastError) : QString());
    lastFailureBox_->setVisible(failed);
    confirmRow_->setVisible(backupStatus_.autoBackupEnabled && backupStatus_.needsPassphraseConfirmation);
    passphraseRow_->setVisible(backupStatus_.autoBackupEnabled);
    forgotButton_->setVisible(hasBackupKey_);
    const bool showError = backupActionError_ && !backupActionError_->empty();
    actionError_->setText(showError ? qtext(*backupActionError_) : QString());
    actionErrorBox_->setVisible(showError);
}

void DataCard::refreshBackupStatus() {
    if (!deps_.backups) return;
    const auto read = ++backupStatusRead_;
    runInBackground(this, [backups = deps_.backups, secrets = deps_.secretStore, read,
                           this]() -> std::function<void()> {
        const bool hasKey = backupKeyStored(secrets);
        try {
            auto status = backups->backupStatus();
            return [this, status, hasKey, read] {
                if (read != backupStatusRead_) return;
                backupStatus_ = status;
                hasBackupKey_ = hasKey;
                if (std::exchange(errorIsStatusRead_, false)) backupActionError_.reset();
                syncFromState();
            };
        } catch (const std::exception& error) {
            AppLog::error(Event::settingsTabFailedToReadBackupStatus, {}, error);
            return [this, text = std::string(error.what()), hasKey, read] {
                if (read != backupStatusRead_) return;
                hasBackupKey_ = hasKey;
                backupActionError_ = text;
                errorIsStatusRead_ = true;
                syncFromState();
            };
        }
    });
}

void DataCard::presentDialog(PassphraseDialog* dialog) {
    closeDialog();
    dialog_ = dialog;
    dialog->open();
}

void DataCard::closeDialog() {
    if (!dialog_) return;
    dialog_->dismiss();
    dialog_->deleteLater();
    dialog_ = nullptr;
}

std::string DataCard::pendingImportPath() const {
    return deps_.preferences->string(SettingsRules::kPendingImportPathKey).value_or(std::string());
}

void DataCard::setPendingImportPath(const std::string& path) {
    deps_.preferences->set(SettingsRules::kPendingImportPathKey, path);
}

CaptureCoordinator* DataCard::coordinator() const { return deps_.coordinator ? deps_.coordinator() : nullptr; }

// ---- Export

void DataCard::startExport() {
    if (!deps_.backups) return;
    presentDialog(PassphraseDialog::exportDialog(
        [this] { closeDialog(); }, [this](const SecretText& passphrase) { return exportWithPassphrase(passphrase); },
        window()));
}

std::optional<std::string> DataCard::exportWithPassphrase(const SecretText& passphrase) {
    const QString suggested = qtext(DatabaseBackupManager::exportFileName(std::chrono::system_clock::now()));
    const auto destination =
        deps_.chooseExportFile(dialog_ ? static_cast<QWidget*>(dialog_.data()) : window(), suggested);
    if (destination.empty()) return SettingsRules::kExportCancelled;
    closeDialog();
    exportState_ = SettingsActionState::working;
    backupActionError_.reset();
    errorIsStatusRead_ = false;
    syncFromState();
    runExport(destination, hold(passphrase));
    return std::nullopt;
}

DataCard::HeldPassphrase DataCard::hold(const SecretText& passphrase) {
    return std::make_shared<const SecretText>(SettingsRules::secretTextOnHeap(passphrase));
}

void DataCard::runExport(std::filesystem::path destination, HeldPassphrase passphrase) {
    runInBackground(this, [backups = deps_.backups, destination = std::move(destination),
                           passphrase = std::move(passphrase), this]() -> std::function<void()> {
        try {
            backups->exportDatabase(*passphrase, destination);
        } catch (const std::exception& error) {
            AppLog::error(Event::settingsTabExportFailed, {}, error);
            return [this, text = std::string(error.what())] {
                exportState_ = SettingsActionState::idle;
                backupActionError_ = text;
                errorIsStatusRead_ = false;
                syncFromState();
            };
        }
        return [this] {
            exportState_ = SettingsActionState::done;
            syncFromState();
            QTimer::singleShot(SettingsRules::kDoneDisplayMs, this, [this] {
                exportState_ = SettingsActionState::idle;
                syncFromState();
            });
        };
    });
}

// ---- Import

void DataCard::chooseImportFile() {
    const auto chosen = deps_.chooseImportFile(window());
    if (chosen.empty()) return;
    selectedImportPath_ = chosen;
    setPendingImportPath(chosen.string());
    AppLog::info(Event::settingsTabImportFileSelected);
    importDialogMode_ = ImportDialogMode::importFile;
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Replace current typing data?"),
                      QStringLiteral("This will replace all current typing data with the imported data."),
                      QMessageBox::NoButton, window());
    applyDialogLook(alert);
    auto* cancel = alert.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    auto* import = alert.addButton(QStringLiteral("Import"), QMessageBox::DestructiveRole);
    // Return and Escape keep the current data: only a deliberate Import replaces it.
    alert.setDefaultButton(cancel);
    alert.setEscapeButton(cancel);
    alert.exec();
    if (alert.clickedButton() == import) beginImportPassphraseEntry();
}

void DataCard::beginImportPassphraseEntry() {
    importDialogMode_ = ImportDialogMode::importFile;
    presentDialog(PassphraseDialog::importDialog(
        [this] { closeDialog(); }, [this](const SecretText& passphrase) { return submitPassphraseEntry(passphrase); },
        window()));
}

void DataCard::beginPassphraseConfirmation() {
    importDialogMode_ = ImportDialogMode::confirmBackupPassphrase;
    presentDialog(PassphraseDialog::importDialog(
        [this] { closeDialog(); }, [this](const SecretText& passphrase) { return submitPassphraseEntry(passphrase); },
        window()));
}

std::optional<std::string> DataCard::submitPassphraseEntry(const SecretText& passphrase) {
    return importDialogMode_ == ImportDialogMode::confirmBackupPassphrase ? confirmBackupPassphrase(passphrase)
                                                                          : importWithPassphrase(passphrase);
}

std::optional<std::string> DataCard::importWithPassphrase(const SecretText& passphrase) {
    std::filesystem::path source;
    if (selectedImportPath_) {
        source = *selectedImportPath_;
    } else {
        const auto pending = pendingImportPath();
        if (pending.empty()) {
            AppLog::error(Event::settingsTabImportRequestedWithoutASelectedSourceFile);
            return SettingsRules::kSelectExportFileFirst;
        }
        source = pending;
    }
    AppLog::info(Event::settingsTabImportRequestedForFile);
    importState_ = SettingsActionState::working;
    backupActionError_.reset();
    errorIsStatusRead_ = false;
    DialogCall{dialog_}.begin();
    syncFromState();
    runImport(std::move(source), hold(passphrase));
    return std::nullopt;
}

void DataCard::runImport(std::filesystem::path source, HeldPassphrase passphrase) {
    if (auto* capture = coordinator()) capture->pauseCapture();
    runInBackground(this, [backups = deps_.backups, source = std::move(source), passphrase = std::move(passphrase),
                           this]() -> std::function<void()> {
        std::optional<std::string> failure;
        try {
            backups->importDatabase(source, *passphrase);
        } catch (const std::exception& error) {
            AppLog::error(Event::settingsTabImportFailed, {}, error);
            failure = error.what();
        }
        return [this, failure] { finishImport(failure); };
    });
}

void DataCard::finishImport(const std::optional<std::string>& failure) {
    if (failure) {
        importState_ = SettingsActionState::idle;
        DialogCall{dialog_}.fail(*failure);
    } else {
        closeDialog();
        selectedImportPath_.reset();
        setPendingImportPath("");
        importState_ = SettingsActionState::done;
        refreshBackupStatus();
        if (deps_.imported) deps_.imported();
        QTimer::singleShot(SettingsRules::kDoneDisplayMs, this, [this] {
            importState_ = SettingsActionState::idle;
            syncFromState();
        });
    }
    syncFromState();
    // A failed import must not leave capture paused against the setting.
    if (auto* capture = coordinator()) capture->setCaptureEnabled(deps_.store->captureEnabled());
}

// ---- Automatic backups

void DataCard::setAutoBackupEnabled(bool on) {
    if (!deps_.backups) return;
    if (on) {
        presentDialog(PassphraseDialog::autoBackupDialog(
            [this] { closeDialog(); }, [this](const SecretText& passphrase) { return enableAutoBackup(passphrase); },
            window()));
        return;
    }
    runInBackground(this, [backups = deps_.backups, this]() -> std::function<void()> {
        try {
            backups->forgetBackupKey();
        } catch (const std::exception& error) {
            AppLog::error(Event::settingsTabDisableAutoBackupFailed, {}, error);
            return [this, text = std::string(error.what())] {
                backupActionError_ = text;
                errorIsStatusRead_ = false;
                syncFromState();
            };
        }
        return [this] { refreshBackupStatus(); };
    });
}

std::optional<std::string> DataCard::enableAutoBackup(const SecretText& passphrase) {
    const DialogCall call{dialog_};
    call.begin();
    runInBackground(this, [backups = deps_.backups, passphrase = hold(passphrase), call, this]() -> std::function<void()> {
        try {
            backups->enableAutoBackup(*passphrase);
        } catch (const std::exception& error) {
            AppLog::error(Event::settingsTabEnableAutoBackupFailed, {}, error);
            return [call, text = std::string(error.what())] { call.fail(text); };
        }
        return [this] {
            closeDialog();
            refreshBackupStatus();
        };
    });
    return std::nullopt;
}

std::optional<std::string> DataCard::confirmBackupPassphrase(const SecretText& passphrase) {
    if (!deps_.backups) return std::nullopt;
    const DialogCall call{dialog_};
    call.begin();
    runInBackground(this, [backups = deps_.backups, passphrase = hold(passphrase), call, this]() -> std::function<void()> {
        bool matches = false;
        try {
            matches = backups->confirmBackupPassphrase(*passphrase);
        } catch (const std::exception& error) {
            AppLog::error(Event::settingsTabPassphraseConfirmationFailed, {}, error);
            return [call, text = std::string(error.what())] { call.fail(text); };
        }
        if (!matches) return [call] { call.fail(SettingsRules::kIncorrectPassphrase); };
        return [this] {
            closeDialog();
            refreshBackupStatus();
        };
    });
    return std::nullopt;
}

void DataCard::showChangePassphrase(bool reset) {
    if (!deps_.backups) return;
    auto submit = [this, reset](const SecretText& passphrase) { return changeBackupPassphrase(passphrase, reset); };
    presentDialog(
        reset ? PassphraseDialog::changeDialog(QStringLiteral("Reset Backup Passphrase"),
                                               QStringLiteral("Old backups will be deleted. This works only while "
                                                              "your backup key is still in the keyring."),
                                               QStringLiteral("Reset"), [this] { closeDialog(); }, submit, window())
              : PassphraseDialog::changeDialog(
                    QStringLiteral("Change Backup Passphrase"),
                    QStringLiteral("Existing backups will be deleted and recreated with your new passphrase."),
                    QStringLiteral("Change"), [this] { closeDialog(); }, submit, window()));
}

std::optional<std::string> DataCard::changeBackupPassphrase(const SecretText& passphrase, bool reset) {
    const DialogCall call{dialog_};
    call.begin();
    runInBackground(this, [backups = deps_.backups, secrets = deps_.secretStore, passphrase = hold(passphrase), reset,
                           call, this]() -> std::function<void()> {
        const auto event = reset ? Event::settingsTabResetPassphraseFailed : Event::settingsTabChangePassphraseFailed;
        try {
            // A reset only stands in for a change while the old key is still stored.
            if (reset && (!secrets || !KeychainStore(*secrets)
                                            .read(KeychainStore::kService, KeychainStore::kBackupKeyAccount)
                                            .has_value())) {
                throw BackupFailure(BackupError::wrongPassphrase);
            }
            backups->changeBackupPassphrase(*passphrase);
        } catch (const std::exception& error) {
            AppLog::error(event, {}, error);
            return [call, text = std::string(error.what())] { call.fail(text); };
        }
        return [this] {
            closeDialog();
            refreshBackupStatus();
        };
    });
    return std::nullopt;
}

// ---- Diagnostics

void DataCard::startCopyDiagnostics() {
    if (!deps_.generateDiagnosticReport) return;
    feedbackState_ = SettingsActionState::working;
    syncFromState();
    QPointer<DataCard> self(this);
    deps_.generateDiagnosticReport([self](std::string report) {
        QApplication::clipboard()->setText(qtext(report));
        if (!self) return;
        self->feedbackState_ = SettingsActionState::done;
        self->syncFromState();
        QTimer::singleShot(SettingsRules::kDoneDisplayMs, self, [self] {
            if (!self) return;
            self->feedbackState_ = SettingsActionState::idle;
            self->syncFromState();
        });
    });
}

}  // namespace tarnwick
