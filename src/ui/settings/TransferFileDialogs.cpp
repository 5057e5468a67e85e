#include "ui/settings/TransferFileDialogs.hpp"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QList>
#include <QUrl>

#include <utility>

#include "settings/DatabaseBackupManager.hpp"
#include "ui/shared/DialogLook.hpp"

namespace tarnwick {

TransferFileDialogs::TransferFileDialogs(QString home) : home_(std::move(home)) {}

TransferFileDialogs& TransferFileDialogs::shared() {
    static TransferFileDialogs dialogs(QDir::homePath());
    return dialogs;
}

QString TransferFileDialogs::startFolder() const {
    return !lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir() ? lastFolder_ : home_;
}

void TransferFileDialogs::remember(const QString& chosenFile) { lastFolder_ = QFileInfo(chosenFile).absolutePath(); }

void TransferFileDialogs::prepare(QFileDialog& dialog, const std::shared_ptr<DatabaseBackupManager>& backups) const {
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Tarnwick export (*.tarnwick)"));
    dialog.setFilter(dialog.filter() & ~QDir::Hidden);
    dialog.setDirectory(startFolder());
    QList<QUrl> places{QUrl::fromLocalFile(home_)};
    if (backups) {
        const QString folder = QString::fromStdString(backups->backupsDirectory().string());
        if (QFileInfo(folder).isDir()) places.append(QUrl::fromLocalFile(folder));
    }
    dialog.setSidebarUrls(places);
}

std::filesystem::path TransferFileDialogs::chooseExportFile(QWidget* parent, const QString& suggestedName,
                                                            const std::shared_ptr<DatabaseBackupManager>& backups) {
    QFileDialog dialog(parent, QStringLiteral("Export Typing Data"));
    prepare(dialog, backups);
    applyDialogLook(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.selectFile(suggestedName);
    return chosenFile(dialog);
}

std::filesystem::path TransferFileDialogs::chooseImportFile(QWidget* parent,
                                                            const std::shared_ptr<DatabaseBackupManager>& backups) {
    QFileDialog dialog(parent, QStringLiteral("Import Typing Data"));
    prepare(dialog, backups);
    applyDialogLook(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

std::filesystem::path TransferFileDialogs::chosenFile(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    remember(dialog.selectedFiles().front());
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace tarnwick
