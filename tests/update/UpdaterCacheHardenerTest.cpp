#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "tests/support/TempHome.hpp"
#include "update/UpdaterCacheHardener.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Fails the write probe inside one folder, as a folder without write
// permission does for a user other than root.
class ProbeFailingFileManager final : public UpdaterFileManager {
public:
    explicit ProbeFailingFileManager(fs::path readOnly) : readOnly_(std::move(readOnly)) {}
    void writeEmptyFileAtomically(const fs::path& path, std::error_code& error) override {
        if (path.parent_path() == readOnly_) {
            error = std::make_error_code(std::errc::permission_denied);
            return;
        }
        UpdaterFileManager::writeEmptyFileAtomically(path, error);
    }

private:
    fs::path readOnly_;
};

std::vector<std::string> pathTexts(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const auto& path : paths) texts.push_back(path.string());
    return texts;
}

std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

}  // namespace

TEST(UpdaterCacheHardener, CreatesTheFourFoldersInOrderPrivateAndThenFindsThemReady) {
    test::TempDir caches;
    const UpdaterCacheHardener hardener("  tarnwick\n", UpdaterFileManager::standard(), caches.path());
    EXPECT_EQ(hardener.bundleIdentifier(), "tarnwick");
    EXPECT_EQ(hardener.updaterFolder(), caches / "tarnwick" / "tarnwick-updater");

    const auto first = hardener.prepare();
    const auto folders = hardener.folders();
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(first.created, pathTexts(folders));
    EXPECT_EQ(folders[1].filename(), "Installation");
    EXPECT_EQ(folders[2].filename(), "PersistentDownloads");
    EXPECT_EQ(folders[3].filename(), "Launcher");
    EXPECT_TRUE(first.repaired.empty());
    EXPECT_EQ(modeOf(caches / "tarnwick"), 0700u);
    for (const auto& folder : folders) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
        // The write probe leaves nothing behind.
        if (folder != folders[0]) {
            EXPECT_TRUE(entriesOf(folder).empty()) << folder;
        }
    }
    EXPECT_EQ(entriesOf(folders[0]), (std::set<std::string>{"Installation", "PersistentDownloads", "Launcher"}));

    const auto second = hardener.prepare();
    EXPECT_TRUE(second.created.empty());
    EXPECT_TRUE(second.repaired.empty());
}

TEST(UpdaterCacheHardener, ReplacesWhatIsNotAFolderWithoutTouchingALinksTarget) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& at, const fs::path& outside)> plant;
    };
    const std::vector<Case> cases = {
        {"plain file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "x"; }},
        {"link to a folder", [](const fs::path& at, const fs::path& outside) { fs::create_directory_symlink(outside, at); }},
        {"link to a file",
         [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside / "keep.txt", at); }},
        {"dangling link", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside / "gone", at); }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        test::TempDir caches;
        test::TempDir outside;
        std::ofstream(outside / "keep.txt") << "precious";
        const UpdaterCacheHardener hardener("tarnwick", UpdaterFileManager::standard(), caches.path());
        const fs::path installation = hardener.updaterFolder() / "Installation";
        fs::create_directories(hardener.updaterFolder());
        row.plant(installation, outside.path());

        const auto result = hardener.prepare();
        EXPECT_EQ(result.repaired, std::vector<std::string>{installation.string()});
        EXPECT_NE(std::find(result.created.begin(), result.created.end(), installation.string()), result.created.end());
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(installation)));
        // The link's target is where it was, with what it held.
        EXPECT_EQ(entriesOf(outside.path()), std::set<std::string>{"keep.txt"});
        std::ifstream kept(outside / "keep.txt");
        std::string text;
        kept >> text;
        EXPECT_EQ(text, "precious");
    }
}

TEST(UpdaterCacheHardener, StopsAtTheFirstFolderThatCannotBePrepared) {
    test::TempDir caches;
    const fs::path launcher = caches / "tarnwick" / "tarnwick-updater" / "Launcher";
    const UpdaterCacheHardener hardener("tarnwick", std::make_shared<ProbeFailingFileManager>(launcher),
                                        caches.path());
    try {
        hardener.prepare();
        FAIL() << "a folder that cannot be written was accepted";
    } catch (const UpdaterCachePreparationError& error) {
        EXPECT_EQ(error.kind(), UpdaterCachePreparationError::Kind::pathNotWritable);
        EXPECT_EQ(error.path(), launcher.string());
        EXPECT_EQ(std::string(error.what()), "Tarnwick Updater cache path is not writable " + launcher.string() + ": " +
                                                 std::make_error_code(std::errc::permission_denied).message());
    }
    const auto folders = hardener.folders();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(fs::is_directory(folders[i])) << folders[i];

    // A caches "folder" that is a file: the first folder cannot be made.
    test::TempDir other;
    std::ofstream(other / "file") << "x";
    const UpdaterCacheHardener blocked("tarnwick", UpdaterFileManager::standard(), other / "file");
    try {
        blocked.prepare();
        FAIL() << "preparation under a file succeeded";
    } catch (const UpdaterCachePreparationError& error) {
        EXPECT_EQ(error.kind(), UpdaterCachePreparationError::Kind::pathPreparationFailed);
        EXPECT_EQ(error.path(), blocked.updaterFolder().string());
        EXPECT_TRUE(std::string(error.what()).starts_with("Failed to prepare Tarnwick Updater cache path "));
    }
}

TEST(UpdaterCacheHardener, RefusesABlankIdentifierAndAMissingCachesFolder) {
    test::TempDir caches;
    try {
        UpdaterCacheHardener(" \t\n", UpdaterFileManager::standard(), caches.path());
        FAIL();
    } catch (const UpdaterCachePreparationError& error) {
        EXPECT_EQ(error.kind(), UpdaterCachePreparationError::Kind::invalidBundleIdentifier);
        EXPECT_STREQ(error.what(), "Missing bundle identifier while preparing Tarnwick Updater cache directories.");
    }

    ::unsetenv("TARNWICK_HOME");
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    ::unsetenv("HOME");
    try {
        UpdaterCacheHardener("tarnwick");
        FAIL();
    } catch (const UpdaterCachePreparationError& error) {
        EXPECT_EQ(error.kind(), UpdaterCachePreparationError::Kind::cachesDirectoryUnavailable);
        EXPECT_STREQ(error.what(), "Unable to resolve user caches directory.");
    }
    ::setenv("XDG_CACHE_HOME", caches.path().c_str(), 1);
    EXPECT_EQ(UpdaterCacheHardener("tarnwick").cachesDirectory(), caches.path());
    ::setenv("TARNWICK_HOME", "/tmp/elsewhere", 1);
    EXPECT_EQ(UpdaterCacheHardener::userCachesDirectory(), fs::path("/tmp/elsewhere/cache"));
}
