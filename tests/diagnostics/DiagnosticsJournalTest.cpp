#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tests/diagnostics/ChildProcess.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

using TimePoint = std::chrono::system_clock::time_point;

// 2026-03-05T14:07:09.000Z
const TimePoint kStart = TimePoint(std::chrono::seconds(1772719629));

// A wall clock the test moves by hand.
struct ManualClock {
    std::atomic<std::int64_t> offsetMs{0};
    DiagnosticsJournal::WallClock function() {
        return [this] { return kStart + std::chrono::milliseconds(offsetMs.load()); };
    }
    void advance(std::chrono::milliseconds by) { offsetMs += by.count(); }
};

std::string breadcrumb(int value) {
    return AppLog::journalLine(kStart, AppLog::Category::app, AppLog::Level::info,
                               AppLog::formatMessage(AppLog::EventID::tarnwickAppDatabaseReady,
                                                     {AppLog::Field::integer(AppLog::FieldKey::eventId, value)}));
}

std::vector<std::string> fileLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> healthLines(DiagnosticsJournal& journal) {
    std::vector<std::string> lines;
    std::string text = journal.sessionHealthText();
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

json jsonFile(const fs::path& path) { return json::parse(readFile(path)); }

class DiagnosticsJournalTest : public ::testing::Test {
protected:
    fs::path folder() const { return dir / "Diagnostics"; }
    fs::path statePath() const { return folder() / "session-state.json"; }
    fs::path snapshotPath() const { return folder() / "last-unclean-session.json"; }
    fs::path journalPath() const { return folder() / "breadcrumbs.log"; }

    void writePreviousState(bool cleanExit) {
        fs::create_directories(folder());
        writeFileAtomically(statePath(), DiagnosticsJournal::encode(DiagnosticsJournal::SessionState{
                                             "11111111-2222-4333-8444-555555555555", "2026-03-01T08:00:00.000Z",
                                             "2026-03-01T09:30:00.250Z", cleanExit, std::nullopt}));
    }

    test::TempDir dir;
    ManualClock clock;
};

}  // namespace

TEST_F(DiagnosticsJournalTest, FirstLaunchCreatesTheFolderAndAnEmptyJournal) {
    DiagnosticsJournal journal(folder(), clock.function());
    const auto lines = healthLines(journal);

    EXPECT_TRUE(fs::exists(journalPath()));
    EXPECT_EQ(fs::file_size(journalPath()), 0u);
    EXPECT_FALSE(fs::exists(snapshotPath()));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 22), "  Current Session ID: ");
    EXPECT_EQ(lines[0].size(), 22u + 36u);
    EXPECT_EQ(lines[1], "  Current Session Launch: 2026-03-05T14:07:09.000Z");
    EXPECT_EQ(lines[2], "  Current Session Last Update: 2026-03-05T14:07:09.000Z");
    EXPECT_EQ(lines[3], "  Current Session Clean Exit: No (running)");
    EXPECT_EQ(lines[4], "  Last Unclean Session: none recorded");

    const json state = jsonFile(statePath());
    EXPECT_EQ(state["sessionID"], lines[0].substr(22));
    EXPECT_EQ(state["didExitCleanly"], false);
    EXPECT_FALSE(state.contains("cleanExitAtISO8601"));
}

TEST_F(DiagnosticsJournalTest, AnUncleanPreviousRunIsSnapshotted) {
    writePreviousState(/*cleanExit=*/false);
    DiagnosticsJournal journal(folder(), clock.function());
    const auto lines = healthLines(journal);

    const json snapshot = jsonFile(snapshotPath());
    EXPECT_EQ(snapshot, (json{{"sessionID", "11111111-2222-4333-8444-555555555555"},
                              {"launchedAtISO8601", "2026-03-01T08:00:00.000Z"},
                              {"lastUpdateAtISO8601", "2026-03-01T09:30:00.250Z"},
                              {"detectedAtISO8601", "2026-03-05T14:07:09.000Z"}}));
    const json state = jsonFile(statePath());
    EXPECT_NE(state["sessionID"], "11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(state["didExitCleanly"], false);
    EXPECT_FALSE(state.contains("cleanExitAtISO8601"));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "  Last Unclean Session ID: 11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(lines[5], "  Last Unclean Session Launch: 2026-03-01T08:00:00.000Z");
    EXPECT_EQ(lines[6], "  Last Unclean Session Last Update: 2026-03-01T09:30:00.250Z");
    EXPECT_EQ(lines[7], "  Last Unclean Detected At: 2026-03-05T14:07:09.000Z");
}

TEST_F(DiagnosticsJournalTest, ACleanPreviousRunKeepsTheOlderSnapshot) {
    writePreviousState(/*cleanExit=*/false);
    { DiagnosticsJournal(folder(), clock.function()).sessionHealthText(); }
    const std::string olderSnapshot = readFile(snapshotPath());

    writePreviousState(/*cleanExit=*/true);
    clock.advance(1h);
    DiagnosticsJournal journal(folder(), clock.function());
    const auto lines = healthLines(journal);
    EXPECT_EQ(readFile(snapshotPath()), olderSnapshot);
    EXPECT_EQ(lines[4], "  Last Unclean Session ID: 11111111-2222-4333-8444-555555555555");
}

TEST_F(DiagnosticsJournalTest, UnreadableStateFilesCountAsAbsent) {
    fs::create_directories(folder());
    writeFileAtomically(statePath(), R"({"sessionID":"x","launchedAtISO8601":"a","updatedAtISO8601":"b"})");
    writeFileAtomically(snapshotPath(), "{not json");
    DiagnosticsJournal journal(folder(), clock.function());
    const auto lines = healthLines(journal);
    EXPECT_EQ(lines.back(), "  Last Unclean Session: none recorded");
    EXPECT_EQ(readFile(snapshotPath()), "{not json");  // left alone
    EXPECT_TRUE(DiagnosticsJournal::decodeSessionState(readFile(statePath())));
}

// A disk that fails every write of the journal's folder for a while: the
// session file keeps its last good state, no temporary is left, the lines of
// that while are lost, and the journal goes on once the disk takes writes.
TEST_F(DiagnosticsJournalTest, AFailingDiskKeepsTheLastSessionStateAndTheJournalGoesOn) {
    DiagnosticsJournal journal(folder(), clock.function());
    journal.bootstrap();
    journal.appendBreadcrumb(breadcrumb(1));
    journal.recentBreadcrumbs(1);
    const std::string lastGood = readFile(statePath());

    for (const auto operation : {FileOperation::write, FileOperation::sync, FileOperation::rename}) {
        FaultInjection::failNext(operation, FileFault::noSpace, FaultInjection::kUntilDisarmed, "Diagnostics");
        clock.advance(20s);  // a heartbeat is due with each line
        journal.appendBreadcrumb(breadcrumb(2));
        journal.recentBreadcrumbs(1);
        FaultInjection::disarm();
        EXPECT_EQ(readFile(statePath()), lastGood);
        for (const auto& entry : fs::directory_iterator(folder()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
    }
    clock.advance(20s);
    journal.appendBreadcrumb(breadcrumb(3));
    const auto lines = journal.recentBreadcrumbs(60);
    EXPECT_EQ(lines.front(), breadcrumb(1));
    EXPECT_EQ(lines.back(), breadcrumb(3));
    EXPECT_NE(readFile(statePath()), lastGood);
    EXPECT_TRUE(DiagnosticsJournal::decodeSessionState(readFile(statePath())));
}

TEST_F(DiagnosticsJournalTest, CleanShutdownIsRecordedAndNotReportedNextTime) {
    {
        DiagnosticsJournal journal(folder(), clock.function());
        journal.bootstrap();
        clock.advance(42s);
        journal.markCleanShutdown();
        const json state = jsonFile(statePath());
        EXPECT_EQ(state["didExitCleanly"], true);
        EXPECT_EQ(state["cleanExitAtISO8601"], "2026-03-05T14:07:51.000Z");
        EXPECT_EQ(state["updatedAtISO8601"], state["cleanExitAtISO8601"]);
        EXPECT_EQ(healthLines(journal)[3], "  Current Session Clean Exit: Yes");
    }
    DiagnosticsJournal next(folder(), clock.function());
    EXPECT_EQ(healthLines(next).back(), "  Last Unclean Session: none recorded");
    EXPECT_FALSE(fs::exists(snapshotPath()));
}

TEST_F(DiagnosticsJournalTest, BootstrapDropsLinesOutsideTheAllowLists) {
    fs::create_directories(folder());
    const std::string kept = breadcrumb(1);
    writeFileAtomically(journalPath(), kept + "\n\n[2026-03-05T14:07:09Z] [app] [INFO] event=x typed=secret\n" + kept +
                                           " path=/home/alice\n" + breadcrumb(2));
    DiagnosticsJournal journal(folder(), clock.function());
    journal.bootstrap();
    EXPECT_EQ(journal.recentBreadcrumbs(60), (std::vector<std::string>{kept, breadcrumb(2)}));
    EXPECT_EQ(readFile(journalPath()), kept + "\n" + breadcrumb(2) + "\n");
}

// Short runs never reach a trim: each start keeps the newest lines alone.
TEST_F(DiagnosticsJournalTest, BootstrapKeepsTheNewestSixHundredLines) {
    fs::create_directories(folder());
    std::string existing;
    for (int i = 0; i < 700; ++i) existing += breadcrumb(i) + "\n";
    writeFileAtomically(journalPath(), existing);
    DiagnosticsJournal journal(folder(), clock.function());
    journal.bootstrap();
    journal.recentBreadcrumbs(1);
    const auto lines = fileLines(journalPath());
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(lines.front(), breadcrumb(100));
    EXPECT_EQ(lines.back(), breadcrumb(699));
}

TEST_F(DiagnosticsJournalTest, AppendsOnlySanitisedLinesAndReadsBackTheNewest) {
    DiagnosticsJournal journal(folder(), clock.function());
    for (int i = 0; i < 10; ++i) journal.appendBreadcrumb(breadcrumb(i));
    journal.appendBreadcrumb("[2026-03-05T14:07:09Z] [app] [INFO] event=shared.x.y word=hunter2");
    journal.appendBreadcrumb("plain text the user typed");

    const auto ten = journal.recentBreadcrumbs(60);
    ASSERT_EQ(ten.size(), 10u);
    EXPECT_EQ(ten.front(), breadcrumb(0));
    EXPECT_EQ(ten.back(), breadcrumb(9));
    EXPECT_EQ(fileLines(journalPath()).size(), 10u);

    for (int i = 10; i < 100; ++i) journal.appendBreadcrumb(breadcrumb(i));
    const auto sixty = journal.recentBreadcrumbs(60);
    ASSERT_EQ(sixty.size(), 60u);
    EXPECT_EQ(sixty.front(), breadcrumb(40));
    EXPECT_EQ(sixty.back(), breadcrumb(99));
    EXPECT_TRUE(journal.recentBreadcrumbs(0).empty());
}

TEST_F(DiagnosticsJournalTest, EveryTwentyFifthAppendTrimsToSixHundredLines) {
    fs::create_directories(folder());
    std::string existing;
    for (int i = 0; i < 585; ++i) existing += breadcrumb(i) + "\n";
    writeFileAtomically(journalPath(), existing);

    DiagnosticsJournal journal(folder(), clock.function());
    for (int i = 585; i < 609; ++i) journal.appendBreadcrumb(breadcrumb(i));
    journal.appendBreadcrumb("rejected lines do not count");
    journal.recentBreadcrumbs(1);
    EXPECT_EQ(fileLines(journalPath()).size(), 609u);  // 24 appends: no trim yet

    journal.appendBreadcrumb(breadcrumb(609));
    journal.recentBreadcrumbs(1);
    const auto lines = fileLines(journalPath());
    ASSERT_EQ(lines.size(), 600u);
    EXPECT_EQ(lines.front(), breadcrumb(10));
    EXPECT_EQ(lines.back(), breadcrumb(609));
}

TEST_F(DiagnosticsJournalTest, ATrimAtExactlySixHundredLinesLeavesTheFileAlone) {
    fs::create_directories(folder());
    std::string existing;
    for (int i = 0; i < 575; ++i) existing += breadcrumb(i) + "\n";
    writeFileAtomically(journalPath(), existing);

    DiagnosticsJournal journal(folder(), clock.function());
    journal.bootstrap();
    journal.recentBreadcrumbs(1);
    struct stat before {};
    ASSERT_EQ(::stat(journalPath().c_str(), &before), 0);
    for (int i = 575; i < 600; ++i) journal.appendBreadcrumb(breadcrumb(i));
    journal.recentBreadcrumbs(1);
    struct stat after {};
    ASSERT_EQ(::stat(journalPath().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // appended to, never replaced
    EXPECT_EQ(fileLines(journalPath()).size(), 600u);
}

TEST_F(DiagnosticsJournalTest, HeartbeatsAdvanceTheStateAtMostEveryFifteenSeconds) {
    DiagnosticsJournal journal(folder(), clock.function());
    auto updatedAt = [&] {
        journal.recentBreadcrumbs(0);  // waits for the queue
        return jsonFile(statePath())["updatedAtISO8601"].get<std::string>();
    };
    journal.appendBreadcrumb(breadcrumb(1));
    EXPECT_EQ(updatedAt(), "2026-03-05T14:07:09.000Z");

    clock.advance(14900ms);
    journal.appendBreadcrumb(breadcrumb(2));
    EXPECT_EQ(updatedAt(), "2026-03-05T14:07:09.000Z");

    clock.advance(100ms);
    journal.appendBreadcrumb("a rejected line is no sign of life");
    EXPECT_EQ(updatedAt(), "2026-03-05T14:07:09.000Z");
    journal.appendBreadcrumb(breadcrumb(3));
    EXPECT_EQ(updatedAt(), "2026-03-05T14:07:24.000Z");

    clock.advance(-1h);  // the clock was set back
    journal.appendBreadcrumb(breadcrumb(4));
    EXPECT_EQ(updatedAt(), "2026-03-05T13:07:24.000Z");
}

TEST_F(DiagnosticsJournalTest, AnUnwritableFolderFailsSilently) {
    std::ofstream(dir / "not-a-folder") << "x";
    DiagnosticsJournal journal(dir / "not-a-folder" / "Diagnostics", clock.function());
    for (int i = 0; i < 30; ++i) journal.appendBreadcrumb(breadcrumb(i));
    EXPECT_TRUE(journal.recentBreadcrumbs(60).empty());
    const auto lines = healthLines(journal);
    EXPECT_EQ(lines[3], "  Current Session Clean Exit: No (running)");
    journal.markCleanShutdown();
    EXPECT_EQ(healthLines(journal)[3], "  Current Session Clean Exit: Yes");
}

// A first start reads files not written yet: that is no failure, and the log
// stays quiet. A file that cannot be read or written (a folder in its place)
// is logged once however often it is tried, and reads as none.
TEST_F(DiagnosticsJournalTest, OnlyAFileThatCannotBeReadOrWrittenIsLogged) {
    const auto caughtErrors = [](const test::LogRingMark& mark, const std::string& label) {
        int count = 0;
        for (const auto& line : mark.linesSince()) {
            count += line.find("caught_error") != std::string::npos && line.find(label) != std::string::npos;
        }
        return count;
    };
    {
        const test::LogRingMark mark;
        DiagnosticsJournal journal(folder(), clock.function());
        EXPECT_EQ(healthLines(journal).back(), "  Last Unclean Session: none recorded");
        EXPECT_EQ(caughtErrors(mark, "label=diagnostics_journal."), 0);
    }
    fs::create_directories(snapshotPath() / "in-the-way");  // the run above did not quit cleanly
    const test::LogRingMark mark;
    DiagnosticsJournal journal(folder(), clock.function());
    for (int read = 0; read < 3; ++read) EXPECT_EQ(healthLines(journal).back(), "  Last Unclean Session: none recorded");
    EXPECT_EQ(caughtErrors(mark, "label=diagnostics_journal.write_file "), 1);
    EXPECT_EQ(caughtErrors(mark, "label=diagnostics_journal.read_file "), 1);
}

TEST(DiagnosticsJournalProcess, AKilledRunIsReportedAtTheNextStart) {
    test::TempDir home;
    std::string killedSession;
    {
        test::ChildProcess child(home.path(), {"run", "killed"});
        killedSession = child.readLine();
        ASSERT_EQ(killedSession.size(), 36u);
        child.kill(SIGKILL);
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    const fs::path folder = home.path() / "state" / "Diagnostics";
    ASSERT_EQ(fileLines(folder / "breadcrumbs.log").size(), 1u);
    EXPECT_NE(fileLines(folder / "breadcrumbs.log")[0].find("event=app.tarnwick_app.database_ready duration_ms=12"),
              std::string::npos);

    DiagnosticsJournal next(folder);
    const auto lines = healthLines(next);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[4], "  Last Unclean Session ID: " + killedSession);
}

TEST(DiagnosticsJournalProcess, ACleanQuitIsNotReported) {
    test::TempDir home;
    {
        test::ChildProcess child(home.path(), {"run", "clean"});
        EXPECT_EQ(child.readLine().size(), 36u);
        const int status = child.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    DiagnosticsJournal next(home.path() / "state" / "Diagnostics");
    EXPECT_EQ(healthLines(next).back(), "  Last Unclean Session: none recorded");
}

// The journal's thread is left idle before exit tears the process down, and
// what was logged before the exit is on disk.
TEST(DiagnosticsJournalProcess, EveryLineLoggedBeforeAnExitIsWrittenBeforeTheProcessEnds) {
    test::TempDir home;
    {
        test::ChildProcess child(home.path(), {"run", "exit"});
        const int status = child.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const fs::path folder = home.path() / "state" / "Diagnostics";
    const auto lines = fileLines(folder / "breadcrumbs.log");
    ASSERT_EQ(lines.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_NE(lines[static_cast<std::size_t>(i)].find(" event_id=" + std::to_string(i)), std::string::npos) << i;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();  // no half-written file
    }
}
