#pragma once

#include <QString>

#include <filesystem>
#include <memory>

class QFileDialog;
class QWidget;

namespace tarnwick {

class DatabaseBackupManager;

// The file dialogs of "Export Typing Data..." and "Import Typing Data...":
// Qt's own, opening in the folder a file was last chosen in, else the home
// folder; hidden folders stay out of sight, and the automatic backups, which
// live in one, are a click away in the side bar.
class TransferFileDialogs {
public:
    // `home`: the user's home folder.
    explicit TransferFileDialogs(QString home);

    // The dialogs of this run of the program, over the home folder Qt names.
    static TransferFileDialogs& shared();

    // Where the next dialog opens: the folder of the file last chosen while it exists, else home.
    QString startFolder() const;
    // Records a file the user chose: the next dialog opens in its folder.
    void remember(const QString& chosenFile);
    // Sets `dialog` up as both dialogs are; `backups` (may be null) puts its folder in the side bar.
    void prepare(QFileDialog& dialog, const std::shared_ptr<DatabaseBackupManager>& backups) const;

    // Each path is empty when the user cancels.
    std::filesystem::path chooseExportFile(QWidget* parent, const QString& suggestedName,
                                           const std::shared_ptr<DatabaseBackupManager>& backups);
    std::filesystem::path chooseImportFile(QWidget* parent, const std::shared_ptr<DatabaseBackupManager>& backups);

private:
    // The dialog's one chosen file, remembered; empty when it was cancelled.
    std::filesystem::path chosenFile(QFileDialog& dialog);

    QString home_;
    QString lastFolder_;  // of the file last chosen; empty before the first
};

}  // namespace tarnwick
