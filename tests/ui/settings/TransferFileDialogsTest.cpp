#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QUrl>

#include <filesystem>

#include "ui/settings/TransferFileDialogs.hpp"
#include "tests/support/TempHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(SettingsTransferDialogs, OpenInTheLastFolderChosenOrHomeWithoutHiddenFolders) {
    const test::TempDir home;  // the dialogs' own home: neither the user's nor another test's choices
    const QString homeFolder = QString::fromStdString(home.path().string());
    TransferFileDialogs dialogs(homeFolder);
    const auto opensIn = [&](const QString& folder) {
        QFileDialog dialog;
        dialogs.prepare(dialog, nullptr);
        EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(folder).absolutePath());
        EXPECT_FALSE(dialog.filter().testFlag(QDir::Hidden));
        EXPECT_EQ(dialog.sidebarUrls(), QList<QUrl>{QUrl::fromLocalFile(homeFolder)});
    };
    EXPECT_EQ(dialogs.startFolder(), homeFolder);
    opensIn(homeFolder);

    // A file chosen in a folder: the next dialog opens there, until that folder is gone.
    const fs::path exports = home.path() / "exports";
    fs::create_directories(exports);
    dialogs.remember(QString::fromStdString((exports / "typing.tarnwick").string()));
    EXPECT_EQ(QDir(dialogs.startFolder()).absolutePath(), QDir(QString::fromStdString(exports.string())).absolutePath());
    opensIn(QString::fromStdString(exports.string()));
    fs::remove_all(exports);
    EXPECT_EQ(dialogs.startFolder(), homeFolder);
}

}  // namespace
}  // namespace tarnwick
