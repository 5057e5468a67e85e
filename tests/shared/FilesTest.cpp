#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <system_error>
#include <variant>
#include <vector>

#include "shared/AppPaths.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/RegularFile.hpp"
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

// What may stand where the program reads a file: only a regular file within
// its bound is read; a pipe or a device is refused at once, without a wait for
// a writer or a read without end.
TEST(RegularFile, ReadsOnlyARegularFileWithinItsBound) {
    test::TempDir dir;
    using Kind = RegularFileError::Kind;
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::variant<std::string, Kind, std::errc> expected;
    };
    const std::vector<Case> cases{
        {"small file", [](const fs::path& p) { writeFileAtomically(p, "abc"); }, std::string("abc")},
        {"empty file", [](const fs::path& p) { writeFileAtomically(p, ""); }, std::string()},
        {"exactly the bound", [](const fs::path& p) { writeFileAtomically(p, std::string(8, 'x')); },
         std::string(8, 'x')},
        {"one byte past the bound", [](const fs::path& p) { writeFileAtomically(p, std::string(9, 'x')); },
         Kind::tooLarge},
        {"link to a small file",
         [&](const fs::path& p) {
             writeFileAtomically(dir / "target", "via link");
             fs::create_symlink(dir / "target", p);
         },
         std::string("via link")},
        {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, Kind::notARegularFile},
        {"link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         Kind::notARegularFile},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }, Kind::notARegularFile},
        {"missing", [](const fs::path&) {}, std::errc::no_such_file_or_directory},
        {"dangling link", [&](const fs::path& p) { fs::create_symlink(dir / "nowhere", p); },
         std::errc::no_such_file_or_directory},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / ("case-" + std::to_string(index++));
        c.make(file);
        if (const auto* text = std::get_if<std::string>(&c.expected)) {
            EXPECT_EQ(readRegularFile(file, 8), *text);
            EXPECT_NO_THROW(requireRegularFileOrAbsent(file));
        } else if (const auto* kind = std::get_if<Kind>(&c.expected)) {
            try {
                readRegularFile(file, 8);
                ADD_FAILURE() << "read";
            } catch (const RegularFileError& e) {
                EXPECT_EQ(e.kind(), *kind);
                EXPECT_EQ(e.path(), file);
                EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
            }
            if (*kind == Kind::notARegularFile) {
                EXPECT_THROW(requireRegularFileOrAbsent(file), RegularFileError);
            }
        } else {
            try {
                readRegularFile(file, 8);
                ADD_FAILURE() << "read";
            } catch (const std::system_error& e) {
                EXPECT_EQ(e.code(), std::get<std::errc>(c.expected));
            }
            EXPECT_NO_THROW(requireRegularFileOrAbsent(file));
        }
    }
    // The head of a file, without reading the rest of it.
    writeFileAtomically(dir / "long", "SQLite format 3" + std::string(4096, '\0'));
    EXPECT_EQ(readRegularFileHead(dir / "long", 6), "SQLite");
    EXPECT_EQ(readRegularFileHead(dir / "case-0", 6), "abc");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_THROW(readRegularFileHead(dir / "pipe", 6), RegularFileError);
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
