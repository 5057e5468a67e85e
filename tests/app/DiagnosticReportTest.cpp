#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <future>

#include "app/DiagnosticBundle.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "platform/fake/FakeCapturePermission.hpp"
#include "shared/BuildInfo.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

namespace {

Lines split(const std::string& text, const std::string& separator = "\n") {
    Lines pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return pieces;
        start = end + separator.size();
    }
}

// The section whose title line is `title`, as its lines.
Lines section(const std::string& report, const std::string& title) {
    for (const auto& piece : split(report, "\n\n")) {
        if (piece.starts_with(title + "\n") || piece == title) return split(piece);
    }
    return {};
}

// The ten tracked tables beside the test schema's own word_events and daily_stats.
void registerTrackedTables(DatabaseMigrator& migrator) {
    registerTestMigrations(migrator);
    migrator.registerMigration("v_tracked_tables", [](Connection& db) {
        db.execute(
            "CREATE TABLE key_stats_v2 (keycode INTEGER, input_source_id TEXT, key_char TEXT, modifier_flags INTEGER);"
            "CREATE TABLE letter_transitions (from_char TEXT, to_char TEXT, input_source_id TEXT);"
            "CREATE TABLE finger_stats (finger_id INTEGER, input_source_id TEXT);"
            "CREATE TABLE app_stats (app_bundle_id TEXT PRIMARY KEY);"
            "CREATE TABLE drill_sessions (id INTEGER PRIMARY KEY);"
            "CREATE TABLE keystroke_replay (id INTEGER PRIMARY KEY, word_event_id INTEGER);"
            "CREATE TABLE personal_bests (metric TEXT PRIMARY KEY, value REAL);"
            "CREATE TABLE typing_bursts (id INTEGER PRIMARY KEY);");
    });
}

const std::string kCrashNote =
    "Process: tarnwick [4242]\n"
    "Exception Type:  EXC_BAD_ACCESS (SIGSEGV)\n"
    "Exception Codes: 1, 0x0000000000000010\n"
    "Termination Signal: SIGSEGV\n"
    "Crashed Thread: 0\n"
    "\n"
    "Thread 0 Crashed:\n"
    "0   tarnwick   0x000055d0c0ffee01 tarnwick::CaptureProcessor::handle(...) + 17\n";

const auto kReportTime = std::chrono::system_clock::time_point(std::chrono::seconds(1772719629));  // 2026-03-05T14:07:09Z

// A complete set of values, for the layout of the report.
DiagnosticBundle::ReportValues sampleValues() {
    DiagnosticBundle::ReportValues values;
    values.appVersion = "0.1.0";
    values.operatingSystem = "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64";
    values.architecture = "x86_64";
    values.capturePaused = true;
    values.accessibilityGranted = true;
    values.layoutCategory = "key_layout";
    values.captureStatusText = "Paused";
    values.reportTime = "2026-03-05T14:07:09Z";
    values.tableCounts = {{"WordEvent", 12}, {"KeyStat", 40}, {"DailyStat", 0}, {"TypingBurst", 3}};
    values.sessionHealth = "  Current Session ID: s\n  Last Unclean Session: none recorded";
    values.crashReports = "  No crash reports found";
    values.breadcrumbs = {"[2026-03-05T14:00:00Z] [app] [INFO] event=a"};
    values.recentLogs = {"[2026-03-05T14:07:00Z] [app] [INFO] event=b", "[2026-03-05T14:07:01Z] [app] [INFO] event=c"};
    return values;
}

TEST(DiagnosticReportLayout, SevenSectionsSeparatedByOneEmptyLine) {
    EXPECT_EQ(DiagnosticBundle::composeReport(sampleValues()),
              "=== Tarnwick Diagnostic Report ===\n"
              "App Version: 0.1.0 (Unknown)\n"
              "OS: Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64\n"
              "Architecture: x86_64\n"
              "Date: 2026-03-05T14:07:09Z\n"
              "\n"
              "=== Runtime ===\n"
              "Capture Enabled: Yes\n"
              "Capture Paused: Yes\n"
              "Capture Status: Paused\n"
              "Accessibility Granted: Yes\n"
              "Keyboard Layout Category: key_layout\n"
              "\n"
              "=== Database ===\n"
              "  Tables Tracked: 4\n"
              "  Tables With Data: 3\n"
              "  KeyStat: 40\n"
              "  TypingBurst: 3\n"
              "  WordEvent: 12\n"
              "\n"
              "=== Session Health ===\n"
              "  Current Session ID: s\n"
              "  Last Unclean Session: none recorded\n"
              "\n"
              "=== Crash Reports ===\n"
              "  No crash reports found\n"
              "\n"
              "=== Persistent Breadcrumbs ===\n"
              "  [2026-03-05T14:00:00Z] [app] [INFO] event=a\n"
              "\n"
              "=== Recent Logs ===\n"
              "  [2026-03-05T14:07:00Z] [app] [INFO] event=b\n"
              "  [2026-03-05T14:07:01Z] [app] [INFO] event=c");
}

TEST(DiagnosticReportLayout, EmptySourcesAndAFailedReadKeepEverySection) {
    auto values = sampleValues();
    values.tableCounts.clear();
    values.databaseError = std::make_exception_ptr(DatabaseManager::unavailableError(DatabaseManager::LifecycleState::closed));
    values.breadcrumbs.clear();
    values.recentLogs.clear();
    const auto report = DiagnosticBundle::composeReport(values);
    EXPECT_EQ(section(report, "=== Database ==="),
              (Lines{"=== Database ===", "  Error Type: native_error, Domain: database, Code: 1"}));
    EXPECT_EQ(section(report, "=== Persistent Breadcrumbs ==="),
              (Lines{"=== Persistent Breadcrumbs ===", "  No persistent breadcrumbs captured"}));
    EXPECT_EQ(section(report, "=== Recent Logs ==="), (Lines{"=== Recent Logs ===", "  No in-memory logs captured"}));
    EXPECT_EQ(split(report, "\n\n").size(), 7u);
    EXPECT_FALSE(report.ends_with("\n"));

    values.databaseError = nullptr;
    values.tableCounts = {{"WordEvent", 0}, {"KeyStat", 0}};
    EXPECT_EQ(section(DiagnosticBundle::composeReport(values), "=== Database ==="),
              (Lines{"=== Database ===", "  Tables Tracked: 2", "  Tables With Data: 0",
                     "  No tracked tables contain data yet"}));
}

TEST(DiagnosticReportValues, KeyboardLayoutCategory) {
    const std::pair<const char*, const char*> cases[] = {
        {"com.apple.keylayout.German", "key_layout"},
        {"COM.APPLE.KEYLAYOUT.US", "key_layout"},
        {"com.apple.inputmethod.Kotoeri.Japanese", "input_method"},
        {"org.example.Input_Method.Pinyin", "input_method"},
        {"xkb:fr(bepo)", "other"},
        {"", "unknown"},
    };
    for (const auto& [id, category] : cases) EXPECT_EQ(DiagnosticBundle::keyboardLayoutCategory(id), category) << id;
}

TEST(DiagnosticReportValues, OperatingSystemFromOsRelease) {
    const std::pair<std::string, std::string> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
        {"NAME='Arch Linux'\n", "Arch Linux"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
        {"PRETTY_NAME=\"two\tparts\x01\"\n", "twoparts"},
        {"PRETTY_NAME=\"\"\nNAME=Gentoo\n", "Gentoo"},
        {"ID=debian\n", "Linux"},
        {"", "Linux"},
        {"PRETTY_NAME=" + std::string(300, 'x') + "\n", std::string(100, 'x')},
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(DiagnosticBundle::operatingSystemName(text), name) << text;
    EXPECT_EQ(DiagnosticBundle::operatingSystemDescription("NAME=Fedora\n", std::string("6.8.5")),
              "Fedora, kernel 6.8.5");
    EXPECT_EQ(DiagnosticBundle::operatingSystemDescription("", std::nullopt), "Linux");
}

class DiagnosticReportTest : public ::testing::Test, public ManagerFixture {
protected:
    void SetUp() override {
        auto deps = dependencies();
        deps.registerMigrations = registerTrackedTables;
        manager_ = DatabaseManager::create(deps);
        manager_->openDatabase(true);
        fs::create_directories(crashFolder());
        journal_ = std::make_unique<DiagnosticsJournal>(dir / "Diagnostics");
    }
    void TearDown() override {
        journal_.reset();
        manager_->shutdown();
        DiagnosticsJournal::shared().recentBreadcrumbs(0);  // lets the shared journal finish before its folder goes
    }

    fs::path crashFolder() const { return dir / "crashes"; }
    DiagnosticBundle::ReportSources sources() {
        DiagnosticBundle::ReportSources sources;
        sources.database = manager_.get();
        sources.capturePermission = &permission_;
        sources.preferences = &preferences;
        sources.journal = journal_.get();
        sources.crashReportsFolder = crashFolder();
        sources.clock = [] { return kReportTime; };
        return sources;
    }

    TempHome home_;  // where the event log's own journal writes
    std::shared_ptr<DatabaseManager> manager_;
    std::unique_ptr<DiagnosticsJournal> journal_;
    FakeCapturePermission permission_{true};
};

TEST_F(DiagnosticReportTest, GathersEverySourceAfresh) {
    insertWord(*manager_, "hunter2secret");
    insertWord(*manager_, "hunter2secret");
    manager_->requireWriter()->write([](Connection& db) {
        db.execute("INSERT INTO key_stats_v2 VALUES (38, 'com.apple.keylayout.US', 'j', 0)");
    });
    preferences.set("captureIsPaused", true);
    preferences.set("captureEnabled", true);
    std::ofstream(crashFolder() / "tarnwick-2026-03-05.crash") << kCrashNote;
    const std::string breadcrumb = AppLog::journalLine(kReportTime, AppLog::Category::app, AppLog::Level::info,
                                                       "event=app.tarnwick_app.database_ready");
    journal_->appendBreadcrumb(breadcrumb);
    AppLog::info(AppLog::EventID::tarnwickAppDatabaseReady);

    const std::string report =
        DiagnosticBundle::generateReport({"com.example.keylayout.SecretLayoutName", CaptureStatus::secureField},
                                         sources());

    const Lines header = section(report, "=== Tarnwick Diagnostic Report ===");
    ASSERT_EQ(header.size(), 5u);
    EXPECT_EQ(header[1], std::string("App Version: ") + build::kApplicationVersion + " (Unknown)");
    EXPECT_TRUE(header[2].starts_with("OS: ")) << header[2];
    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    EXPECT_EQ(header[3], std::string("Architecture: ") + name.machine);
    EXPECT_EQ(header[4], "Date: 2026-03-05T14:07:09Z");

    EXPECT_EQ(section(report, "=== Runtime ==="),
              (Lines{"=== Runtime ===", "Capture Enabled: Yes", "Capture Paused: Yes",
                     "Capture Status: Paused: secure field", "Accessibility Granted: Yes",
                     "Keyboard Layout Category: key_layout"}));
    EXPECT_EQ(section(report, "=== Database ==="),
              (Lines{"=== Database ===", "  Tables Tracked: 10", "  Tables With Data: 2", "  KeyStat: 1",
                     "  WordEvent: 2"}));
    EXPECT_EQ(section(report, "=== Session Health ==="),
              split("=== Session Health ===\n" + journal_->sessionHealthText()));
    const Lines crashes = section(report, "=== Crash Reports ===");
    ASSERT_GE(crashes.size(), 2u);
    EXPECT_TRUE(crashes[1].starts_with("  Crash 1 (")) << crashes[1];
    EXPECT_NE(report.find("  Exception Type: bad_access"), std::string::npos);
    EXPECT_EQ(section(report, "=== Persistent Breadcrumbs ==="),
              (Lines{"=== Persistent Breadcrumbs ===", "  " + breadcrumb}));
    const Lines logs = section(report, "=== Recent Logs ===");
    EXPECT_TRUE(std::any_of(logs.begin() + 1, logs.end(), [](const std::string& line) {
        return line.starts_with("  [") && line.ends_with("[app] [INFO] event=app.tarnwick_app.database_ready");
    })) << report;

    // Nothing typed, no layout id, path, user or host name.
    EXPECT_EQ(report.find("hunter2"), std::string::npos);
    EXPECT_EQ(report.find("SecretLayoutName"), std::string::npos);
    EXPECT_EQ(report.find(dir.path().string()), std::string::npos);
    EXPECT_EQ(report.find("CaptureProcessor"), std::string::npos);
    EXPECT_EQ(report.find("0x000055d0c0ffee01"), std::string::npos);
    if (const char* user = std::getenv("USER"); user && std::strlen(user) >= 4) {
        EXPECT_EQ(report.find(std::string("/") + user), std::string::npos);
    }
    if (std::strlen(name.nodename) >= 6) {
        EXPECT_EQ(report.find(name.nodename), std::string::npos);
    }
}

TEST_F(DiagnosticReportTest, RuntimeDefaultsAndStatusTexts) {
    permission_.setTrusted(false);
    const struct {
        std::optional<CaptureStatus> status;
        const char* text;
    } cases[] = {
        {std::nullopt, "Active"},
        {CaptureStatus::active, "Active"},
        {CaptureStatus::privateDetectionUncertain, "Active"},
        {CaptureStatus::paused, "Paused"},
        {CaptureStatus::permissionMissing, "Capture unavailable: Accessibility permission required"},
        {CaptureStatus::secureInput, "Paused: another app's password protection"},
    };
    for (const auto& c : cases) {
        const auto values = DiagnosticBundle::gatherReportValues({"", c.status}, sources());
        EXPECT_EQ(values.captureStatusText, c.text);
        EXPECT_TRUE(values.captureEnabled);  // absent
        EXPECT_FALSE(values.capturePaused);  // absent
        EXPECT_FALSE(values.accessibilityGranted);
        EXPECT_EQ(values.layoutCategory, "unknown");
    }
    preferences.set("captureEnabled", false);
    EXPECT_FALSE(DiagnosticBundle::gatherReportValues({}, sources()).captureEnabled);
    // Not a Boolean: the report says what capture does, which is not recording.
    preferences.set("captureEnabled", "no");
    preferences.set("captureIsPaused", "no");
    const auto unreadable = DiagnosticBundle::gatherReportValues({}, sources());
    EXPECT_FALSE(unreadable.captureEnabled);
    EXPECT_TRUE(unreadable.capturePaused);
}

// A report whose sources name no permission asks the one the application
// installed; without one, capture counts as not permitted.
TEST_F(DiagnosticReportTest, WithoutAPermissionOfItsOwnTheInstalledOneAnswers) {
    auto withoutPermission = sources();
    withoutPermission.capturePermission = nullptr;
    EXPECT_FALSE(DiagnosticBundle::gatherReportValues({}, withoutPermission).accessibilityGranted);
    FakeCapturePermission installed{true};
    DiagnosticBundle::installCapturePermission(&installed);
    EXPECT_TRUE(DiagnosticBundle::gatherReportValues({}, withoutPermission).accessibilityGranted);
    installed.setTrusted(false);
    EXPECT_FALSE(DiagnosticBundle::gatherReportValues({}, withoutPermission).accessibilityGranted);
    DiagnosticBundle::installCapturePermission(nullptr);
}

TEST_F(DiagnosticReportTest, AFreshDatabaseAndAShutDownOne) {
    EXPECT_EQ(section(DiagnosticBundle::generateReport({}, sources()), "=== Database ==="),
              (Lines{"=== Database ===", "  Tables Tracked: 10", "  Tables With Data: 0",
                     "  No tracked tables contain data yet"}));

    manager_->shutdown();
    const std::string report = DiagnosticBundle::generateReport({}, sources());
    EXPECT_EQ(section(report, "=== Database ==="),
              (Lines{"=== Database ===", "  Error Type: native_error, Domain: database, Code: 1"}));
    EXPECT_EQ(split(report, "\n\n").size(), 7u);
    EXPECT_EQ(section(report, "=== Crash Reports ==="), (Lines{"=== Crash Reports ===", "  No crash reports found"}));
    EXPECT_EQ(section(report, "=== Persistent Breadcrumbs ==="),
              (Lines{"=== Persistent Breadcrumbs ===", "  No persistent breadcrumbs captured"}));
}

TEST_F(DiagnosticReportTest, AMissingTrackedTableFailsTheWholeCount) {
    manager_->requireWriter()->write([](Connection& db) { db.execute("DROP TABLE typing_bursts"); });
    insertWord(*manager_, "alpha");
    EXPECT_THROW(manager_->diagnosticTableCounts(), DatabaseError);
    EXPECT_EQ(section(DiagnosticBundle::generateReport({}, sources()), "=== Database ==="),
              (Lines{"=== Database ===", "  Error Type: native_error, Domain: database, Code: 1"}));
    EXPECT_EQ(manager_->activeAsyncOperationCount(), 0);
}

TEST_F(DiagnosticReportTest, TheAsynchronousFormBuildsOffTheMainThreadAndDeliversOnIt) {
    std::optional<std::string> delivered;
    bool deliveredOnMainThread = false;
    DiagnosticBundle::generateReportAsync(
        {}, sources(),
        [&](std::string report) {
            deliveredOnMainThread = mainThread.isMainThread();
            delivered = std::move(report);
        },
        &mainThread);
    ASSERT_TRUE(mainThread.drainUntil([&] { return delivered.has_value(); }, 20s));
    EXPECT_TRUE(deliveredOnMainThread);
    EXPECT_TRUE(delivered->starts_with("=== Tarnwick Diagnostic Report ===\n"));
}

}  // namespace
