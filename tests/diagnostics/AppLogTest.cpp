#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "diagnostics/InputSourceLogName.hpp"
#include "shared/AppPaths.hpp"
#include "shared/CancellationError.hpp"
#include "tests/support/AppLogDeclaredKeys.hpp"
#include "tests/support/TempHome.hpp"

using namespace tarnwick;
using Field = AppLog::Field;
using Key = AppLog::FieldKey;
using Token = AppLog::FieldToken;
using Event = AppLog::EventID;

namespace {

constexpr Event kHang = Event::mainThreadHangWatchdogHangwatchdogMainThreadUnresponsiveForMs;
const std::string kHangId = "event=shared.main_thread_hang_watchdog.hangwatchdog_main_thread_unresponsive_for_ms";

// Logging reaches the diagnostics journal, so every test keeps it in a
// folder of its own and lets it finish before the folder goes.
class AppLogTest : public ::testing::Test {
protected:
    void TearDown() override { DiagnosticsJournal::shared().recentBreadcrumbs(0); }
    test::TempHome home;
};

// The message part of a journal line.
std::string messageOf(const std::string& journalLine) {
    const auto start = journalLine.find("] event=");
    return start == std::string::npos ? "" : journalLine.substr(start + 2);
}

class IdentifiedError : public std::runtime_error, public AppLog::ErrorIdentity {
public:
    IdentifiedError(std::string domain, std::int64_t code)
        : std::runtime_error("typed text that must never be logged"), domain_(std::move(domain)), code_(code) {}
    std::string errorDomain() const override { return domain_; }
    std::int64_t errorCode() const override { return code_; }

private:
    std::string domain_;
    std::int64_t code_;
};

template <typename Thrower>
std::exception_ptr captured(Thrower thrower) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

TEST(AppLogFormat, FormatsEachFieldKind) {
    struct Case {
        std::vector<Field> fields;
        std::optional<AppLog::ErrorClassification> error;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt, kHangId},
        {{Field::integer(Key::durationMilliseconds, 2450)}, std::nullopt, kHangId + " duration_ms=2450"},
        {{Field::integer(Key::durationMilliseconds, -17)}, std::nullopt, kHangId + " duration_ms=-17"},
        {{Field::integer(Key::totalMilliseconds, std::numeric_limits<std::int64_t>::min())},
         std::nullopt,
         kHangId + " total_ms=-9223372036854775808"},
        {{Field::boolean(Key::didDrain, true), Field::boolean(Key::supportsKeyUp, false)},
         std::nullopt,
         kHangId + " did_drain=1 supports_key_up=0"},
        {{Field::token(Key::result, Token::completed), Field::token(Key::context, Token::terminate)},
         std::nullopt,
         kHangId + " result=completed context=terminate"},
        {{Field::name(Key::label, AppLogName("menu_bar").then("wpm_prime")), Field::name(Key::lane, "utility")},
         std::nullopt,
         kHangId + " label=menu_bar.wpm_prime lane=utility"},
        // The caller chooses the kind, and may repeat a key.
        {{Field::token(Key::stepCount, Token::starved), Field::integer(Key::stepCount, 3)},
         std::nullopt,
         kHangId + " step_count=starved step_count=3"},
        {{Field::integer(Key::attemptCount, 2)},
         AppLog::ErrorClassification{3, 3, -1001},
         kHangId + " attempt_count=2 error_type=ns_error error_domain=url error_code=-1001"},
        {{},
         AppLog::ErrorClassification{0, 7, 0},
         kHangId + " error_type=cancellation error_domain=other error_code=0"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppLog::formatMessage(kHang, c.fields, c.error), c.expected);
}

using test::declaredKeys;

Field sampleField(Key key, std::int64_t n) {
    switch (valueKind(key)) {
        case AppLogFieldKind::integer:
            return Field::integer(key, n);
        case AppLogFieldKind::boolean:
            return Field::boolean(key, true);
        case AppLogFieldKind::token:
            return Field::token(key, Token::stop);
        case AppLogFieldKind::name:
            return Field::name(key, "sample.name_1");
    }
    return Field::integer(key, n);
}

std::string sampleText(const Field& field) {
    switch (field.kind()) {
        case AppLogFieldKind::integer:
            return std::to_string(field.value());
        case AppLogFieldKind::boolean:
            return "1";
        case AppLogFieldKind::token:
            return "stop";
        case AppLogFieldKind::name:
            return "sample.name_1";
    }
    return "";
}

TEST_F(AppLogTest, EveryEventPrintsEachFieldItsNameDeclares) {
    // The events whose lines once went out without the fields they name.
    const std::map<Event, std::set<std::string_view>> pinned = {
        {Event::databaseManagerDbReadSlowIntentLaneQueueDelayMsExecutionMs,
         {"intent", "lane", "queue_delay_ms", "execution_ms"}},
        {Event::keyboardTabKeyboardRefreshSlowTotalMsReason, {"total_ms", "reason"}},
        {Event::trainingStoreTrainingRefreshSlowTotalMsReason, {"total_ms", "reason"}},
        {Event::drillTextStoreDrillTextGenerateReasonSourceTotalMsDrillTypeTarget,
         {"reason", "source", "total_ms", "drill_type", "target"}},
        {Event::overviewStoreOverviewRefreshReasonRangesQueueDelayMsSnapshotReadMs,
         {"reason", "ranges", "queue_delay_ms", "snapshot_read_ms"}},
        {Event::keyboardTabKeyboardRefreshReasonQueryMsEnrichMsTotalMsKeys,
         {"reason", "query_ms", "enrich_ms", "total_ms", "keys"}},
        // An input source is one field, never "source" and "id" apart.
        {Event::curriculumSessionCoordinatorCurriculumCoordinatorResultInputSourceIdStepsDurationMs,
         {"result", "input_source_id", "duration_ms"}},
        {Event::insightUnlockSchedulerInsightUnlockEvalSuccessReasonTotalMsInputSource,
         {"total_ms", "reason", "input_source"}},
    };
    for (const auto& [event, expected] : pinned) {
        std::set<std::string_view> found;
        for (const Key key : declaredKeys(event)) found.insert(rawValue(key));
        EXPECT_EQ(found, expected) << appLogEventName(event);
    }
    for (const Event event : kAllAppLogEventIDs) {
        std::vector<Field> fields;
        for (const Key key : declaredKeys(event)) fields.push_back(sampleField(key, 100 + std::int64_t(fields.size())));
        AppLog::info(event, fields);
        const std::string line = AppLog::recentLines(1).front();
        const std::string message = messageOf(line);
        EXPECT_TRUE(message.starts_with("event=" + std::string(appLogEventName(event)))) << line;
        for (const Field& field : fields) {
            const std::string part = " " + std::string(rawValue(field.key())) + "=" + sampleText(field);
            EXPECT_NE((message + " ").find(part + " "), std::string::npos) << line << " lacks" << part;
        }
        EXPECT_EQ(AppLog::sanitizeJournalLine(line), line);
    }
}

// What the code holds at run time reaches a line only as one of its own names.
TEST(AppLogFormat, RunTimeWordsPrintAsTheCodesOwnNames) {
    const std::pair<std::string_view, std::string_view> sources[] = {
        {"com.apple.keylayout.US", "qwerty_us"},
        {"com.apple.keylayout.German", "qwertz_de"},
        {"com.apple.keylayout.Spanish-ISO", "qwerty_es_iso"},
        {"com.apple.keylayout.Icelandic", "qwerty_icelandic"},
        {"", "none"},
        {"__unsupported__", "unsupported"},
        {"org.example.keylayout.AliceHome", "unsupported"},
        {"com.apple.keylayout.us", "unsupported"},
    };
    for (const auto& [id, name] : sources) EXPECT_EQ(inputSourceLogName(id).text(), name) << id;

    EXPECT_EQ(appLogNameAmong("projection_refresh", {"refresh_engine", "projection_refresh"}, "other").text(),
              "projection_refresh");
    EXPECT_EQ(appLogNameAmong("Projection_Refresh /home/alice", {"projection_refresh"}, "other").text(), "other");
    EXPECT_EQ(appLogNameAmong("", {}, "none").text(), "none");
}

TEST(AppLogFormat, ClassifiesErrors) {
    using C = AppLog::ErrorClassification;
    struct Case {
        const char* name;
        std::exception_ptr error;
        C expected;
    };
    const std::vector<Case> cases = {
        {"cancellation", captured([] { throw CancellationError(); }), {0, 5, 0}},
        {"json read", captured([] { [[maybe_unused]] auto value = nlohmann::json::parse("{not json"); }), {1, 7, 101}},
        {"json type", captured([] { [[maybe_unused]] auto value = nlohmann::json(3).get<std::string>(); }), {1, 7, 302}},
        {"json write", captured([] { [[maybe_unused]] auto value = nlohmann::json(std::string("\xff")).dump(); }), {2, 7, 316}},
        {"plain system_error",
         captured([] { throw std::system_error(ENOENT, std::generic_category(), "/home/user/x"); }),
         {3, 1, ENOENT}},
        {"filesystem error",
         captured([] { [[maybe_unused]] auto value = std::filesystem::file_size("/nonexistent/tarnwick/file"); }),
         {4, 1, ENOENT}},
        {"own error type", captured([] { throw AppPathsError("no home"); }), {4, 5, 0}},
        {"library error type", captured([] { throw std::out_of_range("x"); }), {4, 7, 0}},
        {"not an exception", captured([] { throw 42; }), {4, 7, 0}},
        {"sqlite identity", captured([] { throw IdentifiedError("SQLite.DatabaseError", 1); }), {4, 6, 1}},
        {"sqlite mixed case", captured([] { throw IdentifiedError("com.tarnwick.SQLite", 5); }), {4, 6, 5}},
        {"url identity", captured([] { throw IdentifiedError("url", -1001); }), {4, 3, -1001}},
    };
    for (const auto& c : cases) EXPECT_EQ(AppLog::classifyError(c.error), c.expected) << c.name;

    EXPECT_EQ(AppLog::classifyError(std::make_error_code(std::errc::timed_out)), (C{3, 1, ETIMEDOUT}));
    EXPECT_EQ(AppLog::classifyError(std::make_error_code(std::io_errc::stream)).domainIndex, 0);
}

TEST(AppLogFormat, ClassifiesErrorDomains) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"generic", "posix"},
        {"system", "posix"},
        {"iostream", "cocoa"},
        {"glib", "os_status"},
        {"url", "url"},
        {"URL", "other"},  // the equality rules are exact
        {"updater", "updater"},
        {"com.tarnwick.app", "tarnwick"},
        {"tarnwick::DatabaseManager", "tarnwick"},
        {"TARNWICK.thing", "tarnwick"},
        {"Tarnwick.SQLiteStore", "database"},  // the database rule comes first
        {"some.SqLiTe.domain", "database"},
        {"sqlcipher", "database"},
        {"org.tarnwick", "other"},
        {"", "other"},
    };
    for (const auto& [domain, token] : cases) {
        AppLog::ErrorClassification c;
        c.domainIndex = AppLog::classifyErrorDomain(domain);
        EXPECT_EQ(c.domainToken(), token) << domain;
    }
}

TEST_F(AppLogTest, EntryPointsRecordLevelCategoryAndErrorFields) {
    AppLog::error(kHang, {Field::integer(Key::durationMilliseconds, 5)},
                  std::system_error(EACCES, std::generic_category(), "/secret/path"));
    AppLog::error(kHang, {Field::integer(Key::durationMilliseconds, 6)});
    AppLog::warning(kHang, {Field::integer(Key::durationMilliseconds, 7)});
    AppLog::info(kHang);
    AppLog::captureInfo(kHang, {Field::boolean(Key::didDrain, true)});

    const auto lines = AppLog::recentLines(5);
    ASSERT_EQ(lines.size(), 5u);
    const std::string prefixes[] = {"] [app] [ERROR] ", "] [app] [ERROR] ", "] [app] [WARN] ", "] [app] [INFO] ",
                                    "] [capture] [INFO] "};
    const std::string messages[] = {
        kHangId + " duration_ms=5 error_type=ns_error error_domain=posix error_code=" + std::to_string(EACCES),
        kHangId + " duration_ms=6",
        kHangId + " duration_ms=7",
        kHangId,
        kHangId + " did_drain=1",
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_NE(lines[i].find(prefixes[i]), std::string::npos) << lines[i];
        EXPECT_EQ(messageOf(lines[i]), messages[i]);
        // "[2026-03-05T14:07:09Z] [": UTC with whole seconds.
        EXPECT_EQ(lines[i][0], '[');
        EXPECT_EQ(lines[i].substr(20, 3), "Z] ") << lines[i];
        EXPECT_EQ(AppLog::sanitizeJournalLine(lines[i]), lines[i]);
    }
}

TEST_F(AppLogTest, RingKeepsTheNewestTwoHundredLines) {
    for (int i = 0; i < 201; ++i) AppLog::info(kHang, {Field::integer(Key::eventId, 1000 + i)});

    const auto all = AppLog::recentLines(500);
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(messageOf(all.front()), kHangId + " event_id=1001");
    EXPECT_EQ(messageOf(all.back()), kHangId + " event_id=1200");

    const auto newest = AppLog::recentLines(3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_EQ(messageOf(newest[0]), kHangId + " event_id=1198");
    EXPECT_EQ(messageOf(newest[2]), kHangId + " event_id=1200");
    ASSERT_EQ(AppLog::recentLines(0).size(), 1u);
    EXPECT_EQ(AppLog::recentLines(0)[0], newest[2]);
    EXPECT_EQ(AppLog::recentLines(-4).size(), 1u);
}

TEST_F(AppLogTest, ManyThreadsLogAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                if (t % 2) AppLog::captureInfo(kHang, {Field::integer(Key::eventId, i)});
                else AppLog::info(kHang, {Field::integer(Key::eventId, i)});
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto lines = AppLog::recentLines(200);
    ASSERT_EQ(lines.size(), 200u);
    for (const auto& line : lines) EXPECT_EQ(AppLog::sanitizeJournalLine(line), line);
}

TEST(AppLogSanitizer, AcceptsWellFormedLinesUnchanged) {
    const std::string stamp = "[2026-03-05T14:07:09Z] ";
    const std::string accepted[] = {
        stamp + "[app] [ERROR] " + kHangId + " duration_ms=2450",
        stamp + "[capture] [DEBUG] " + kHangId,
        stamp + "[app] [WARN] " + kHangId + "  did_drain=0   result=stop ",  // runs of spaces
        "[2026-03-05T14:07:09.123+01:00] [app] [INFO] " + kHangId + " pool_size_pass0=-12345678901234567890",
        "[0123456789] [app] [INFO] " + kHangId,
        stamp + "[app] [INFO]  " + kHangId,  // the message may start with a space
        stamp + "[app] [ERROR] " + kHangId +
            " context=starved error_type=decoding error_domain=database error_code=-3",
    };
    for (const auto& line : accepted) EXPECT_EQ(AppLog::sanitizeJournalLine(line), line) << line;
}

TEST(AppLogSanitizer, RejectsAnythingOutsideTheAllowLists) {
    const std::string stamp = "[2026-03-05T14:07:09Z] ";
    const std::string app = stamp + "[app] [INFO] ";
    const std::string rejected[] = {
        stamp + "[app] [WARNING] " + kHangId,
        stamp + "[ui] [INFO] " + kHangId,
        "[2026-03-0] [app] [INFO] " + kHangId,  // 9-character time stamp
        "[2026-03-05 14:07:09] [app] [INFO] " + kHangId,
        "[" + std::string(41, '1') + "] [app] [INFO] " + kHangId,
        app,
        app + "   ",
        app + "event=shared.unknown.event",
        app + "event=",
        app + "duration_ms=5 " + kHangId,
        app + kHangId + " did_drain=true",
        app + kHangId + " duration_ms=2.5",
        app + kHangId + " duration_ms=",
        app + kHangId + " duration_ms=123456789012345678901",  // 21 digits
        app + kHangId + " duration_ms=1 duration_ms=2",
        app + kHangId + " " + kHangId,
        app + kHangId + " duration_ms",
        app + kHangId + " error_domain=network",
        app + kHangId + " error_type=NSError",
        app + kHangId + " result=stopped",
        app + kHangId + " label=Menu_bar.wpm_prime",
        app + kHangId + " label=menu_bar..wpm_prime",
        app + kHangId + " label=/home/alice/diary",
        app + kHangId + " reason=",
        // No typed text, path or message can reach a breadcrumb.
        app + kHangId + " word=password123",
        app + kHangId + " path=/home/alice/Documents/diary.txt",
        app + kHangId + " duration_ms=5 /home/alice/.ssh/id_rsa",
        app + kHangId + " context=hello world",
        app + kHangId + " message=Could not open file",
        app + kHangId + "\tduration_ms=5",
        app + kHangId + " duration_ms=5\r",
        app + kHangId + "\n" + app + kHangId,
        "x" + app + kHangId,
    };
    for (const auto& line : rejected) EXPECT_EQ(AppLog::sanitizeJournalLine(line), std::nullopt) << line;
}
