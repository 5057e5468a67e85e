#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "shared/AppPaths.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/MonotonicClock.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

std::size_t entriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(AtomicFile, ReplacesContentsWithoutLeavingTemporaries) {
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    writeFileAtomically(file, "first");
    writeFileAtomically(file, "second, longer");
    EXPECT_EQ(readFile(file), "second, longer");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);  // private by default
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndReportsTheSystemError) {
    test::TempDir dir;
    const fs::path file = dir / "state.json";
    writeFileAtomically(file, "kept");
    // A folder where the file's folder should be: the temporary file cannot be made.
    try {
        writeFileAtomically(file / "inner", "lost");
        FAIL() << "expected a system error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOTDIR);
    }
    EXPECT_EQ(readFile(file), "kept");
    EXPECT_THROW(readFile(dir / "missing"), std::system_error);
    EXPECT_THROW(syncDirectory(dir / "missing"), std::system_error);
    EXPECT_THROW(atomicRename(dir / "missing", dir / "other"), std::system_error);
}

// Each way a disk can fail a replacement, at each step of it: the old file
// stays whole under its name, no temporary is left beside it, and the error
// names the system's cause.
TEST(AtomicFile, AnInjectedFailureAtAnyStepKeepsTheOldFileAndLeavesNoTemporary) {
    struct Case {
        FileOperation operation;
        FileFault fault;
        int expectedErrno;
    };
    const Case cases[] = {
        {FileOperation::write, FileFault::noSpace, ENOSPC},  {FileOperation::write, FileFault::ioError, EIO},
        {FileOperation::write, FileFault::shortWrite, ENOSPC}, {FileOperation::sync, FileFault::ioError, EIO},
        {FileOperation::sync, FileFault::noSpace, ENOSPC},   {FileOperation::rename, FileFault::ioError, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.operation) * 10 + static_cast<int>(c.fault));
        test::TempDir dir;
        const fs::path file = dir / "state.json";
        writeFileAtomically(file, "the old contents");
        writeFileAtomically(dir / "other.json", "untouched");
        FaultInjection::failNext(c.operation, c.fault, 1, "state.json");
        try {
            writeFileAtomicallyStreamed(file, [](const FileChunkWriter& write) {
                write("the new contents, ");
                write("in two pieces");
            });
            ADD_FAILURE() << "the injected failure did not reach the caller";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code().value(), c.expectedErrno);
        }
        EXPECT_EQ(readFile(file), "the old contents");
        EXPECT_EQ(entriesIn(dir.path()), 2u);
        // The rule was spent: the next replacement goes through.
        writeFileAtomically(file, "the new contents");
        EXPECT_EQ(readFile(file), "the new contents");
    }
    FaultInjection::disarm();
}

TEST(FaultInjection, RulesMatchTheirOperationAndPathAndLastTheirCount) {
    FaultInjection::failNext(FileOperation::write, FileFault::noSpace, 2, "history");
    EXPECT_FALSE(FaultInjection::take(FileOperation::sync, "/data/history.sqlite"));
    EXPECT_FALSE(FaultInjection::take(FileOperation::write, "/data/preferences.json"));
    EXPECT_EQ(FaultInjection::take(FileOperation::write, "/data/history.sqlite"), FileFault::noSpace);
    EXPECT_EQ(FaultInjection::take(FileOperation::write, "/data/history.sqlite-wal"), FileFault::noSpace);
    EXPECT_FALSE(FaultInjection::take(FileOperation::write, "/data/history.sqlite"));

    ASSERT_TRUE(FaultInjection::applyRules("read EIO always\nsync ENOSPC 1 journal\nspace ENOSPC always data\n"));
    EXPECT_EQ(FaultInjection::take(FileOperation::freeSpace, "/home/data"), FileFault::noSpace);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FaultInjection::take(FileOperation::read, "/any"), FileFault::ioError);
    EXPECT_EQ(FaultInjection::take(FileOperation::sync, "/breadcrumbs.journal"), FileFault::noSpace);
    EXPECT_FALSE(FaultInjection::take(FileOperation::sync, "/breadcrumbs.journal"));

    // A text it cannot read arms nothing, and an empty one disarms.
    for (const char* bad : {"write ENOSPC", "write EFAULT 1", "delete EIO 1", "write EIO 0", "write EIO 2x"}) {
        EXPECT_FALSE(FaultInjection::applyRules(bad)) << bad;
        EXPECT_FALSE(FaultInjection::take(FileOperation::read, "/any")) << bad;
    }
    ASSERT_TRUE(FaultInjection::applyRules("write short always"));
    ASSERT_TRUE(FaultInjection::applyRules(""));
    EXPECT_FALSE(FaultInjection::take(FileOperation::write, "/any"));
}

TEST(AppPaths, TarnwickHomeMovesEveryFolderUnderOneRoot) {
    test::TempHome home;
    const auto paths = AppPaths::fromEnvironment();
    EXPECT_EQ(paths.dataDir(), home.path() / "data");
    EXPECT_EQ(paths.configDir(), home.path() / "config");
    EXPECT_EQ(paths.stateDir(), home.path() / "state");
    EXPECT_TRUE(fs::is_directory(paths.ensureStateDir()));
}

TEST(AppPaths, FollowsXdgFoldersAndIgnoresRelativeOnes) {
    ScopedEnv noHome("TARNWICK_HOME", nullptr);
    ScopedEnv home("HOME", "/home/user");
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
    ScopedEnv state("XDG_STATE_HOME", nullptr);
    const auto paths = AppPaths::fromEnvironment();
    EXPECT_EQ(paths.dataDir(), fs::path("/xdg/data/tarnwick"));
    EXPECT_EQ(paths.configDir(), fs::path("/home/user/.config/tarnwick"));
    EXPECT_EQ(paths.stateDir(), fs::path("/home/user/.local/state/tarnwick"));
}

TEST(AppPaths, AFolderThatCannotBeMadeIsAClearError) {
    test::TempDir dir;
    writeFileAtomically(dir / "blocker", "a file, not a folder");
    const auto paths = AppPaths::under(dir / "blocker");
    try {
        paths.ensureDataDir();
        FAIL() << "expected AppPathsError";
    } catch (const AppPathsError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "blocker" / "data").string()), std::string::npos) << e.what();
    }
    EXPECT_EQ(readFile(dir / "blocker"), "a file, not a folder");
}

// The program's folders are private whatever the umask, and what an earlier
// version left readable to others is tightened; links are not followed.
TEST(AppPaths, FoldersAndFilesArePrivateToTheUser) {
    test::TempDir dir;
    const mode_t previous = ::umask(0022);
    const auto paths = AppPaths::under(dir / "home");
    paths.ensureDataDir();
    ::umask(previous);
    EXPECT_EQ(fs::status(paths.dataDir()).permissions(), fs::perms::owner_all);

    fs::create_directories(paths.stateDir() / "Diagnostics");
    writeFileAtomically(paths.dataDir() / "tarnwick.sqlite", "db");
    writeFileAtomically(paths.stateDir() / "Diagnostics" / "journal", "log");
    writeFileAtomically(dir / "outside", "not ours");
    const auto open = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;
    for (const auto& file : {paths.dataDir() / "tarnwick.sqlite", paths.stateDir() / "Diagnostics" / "journal",
                             dir / "outside"}) {
        fs::permissions(file, open);
    }
    const auto openFolder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(paths.stateDir(), openFolder);
    fs::permissions(paths.stateDir() / "Diagnostics", openFolder);
    fs::create_symlink(dir / "outside", paths.dataDir() / "link");

    EXPECT_EQ(paths.tightenPermissions(), 4u);
    const auto privateFile = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(fs::status(paths.dataDir() / "tarnwick.sqlite").permissions(), privateFile);
    EXPECT_EQ(fs::status(paths.stateDir() / "Diagnostics" / "journal").permissions(), privateFile);
    EXPECT_EQ(fs::status(paths.stateDir()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(paths.stateDir() / "Diagnostics").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(dir / "outside").permissions(), open);
    EXPECT_EQ(paths.tightenPermissions(), 0u);
}

TEST(MonotonicClock, ElapsedMillisecondsIsSymmetricAndTicksAdvance) {
    EXPECT_DOUBLE_EQ(machElapsedMilliseconds(5'000'000, 2'000'000), 3.0);
    EXPECT_DOUBLE_EQ(machElapsedMilliseconds(2'000'000, 5'000'000), 3.0);
    EXPECT_DOUBLE_EQ(machElapsedMilliseconds(7, 7), 0.0);
    const auto a = MonotonicClock::nowTicks();
    const auto b = MonotonicClock::nowTicks();
    EXPECT_LE(a, b);
    EXPECT_GT(currentTimeMs(), 1'600'000'000'000);
}
