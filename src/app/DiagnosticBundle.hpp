#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/DiagnosticRuntimeState.hpp"

namespace tarnwick {

class CapturePermission;
class DatabaseManager;
class DiagnosticsJournal;
class MainThreadExecutor;
class Preferences;

// The plain-text diagnostic report that the user copies for a support request.
// Only fixed labels, counts, dates and allow-listed tokens reach it: no typed
// text, path, address or symbol name.
class DiagnosticBundle {
public:
    DiagnosticBundle() = delete;

    // --- the report

    // Where one report's values come from. A null member means the process-wide one.
    struct ReportSources {
        DatabaseManager* database = nullptr;             // null: `DatabaseManager::shared()`
        CapturePermission* capturePermission = nullptr;  // null: the installed one, else not permitted
        Preferences* preferences = nullptr;              // null: `Preferences::standard()`
        DiagnosticsJournal* journal = nullptr;           // null: `DiagnosticsJournal::shared()`
        std::filesystem::path crashReportsFolder;        // empty: the diagnostics folder
        std::function<std::chrono::system_clock::time_point()> clock;  // null: the system clock
    };

    // The values of one report, each already in the form it is printed in.
    struct ReportValues {
        std::string appVersion = "Unknown";
        std::string build = "Unknown";
        std::string operatingSystem = "Linux";
        std::string architecture = "Unknown";
        bool captureEnabled = true;
        bool capturePaused = false;
        bool accessibilityGranted = false;
        std::string layoutCategory = "unknown";
        std::string captureStatusText = "Active";
        std::string reportTime;  // ISO 8601, UTC, whole seconds
        std::map<std::string, std::int64_t> tableCounts;  // by record type name
        std::exception_ptr databaseError;                 // set: the counts could not be read
        std::string sessionHealth;                        // indented lines, as the journal gives them
        std::string crashReports;                         // the crash-reports section's body
        std::vector<std::string> breadcrumbs;             // oldest first
        std::vector<std::string> recentLogs;              // oldest first
    };

    // The capture permission of this session, for reports whose sources name
    // none; null uninstalls. The application installs it with its capture side.
    static void installCapturePermission(CapturePermission* permission);

    static constexpr int kBreadcrumbLimit = 60;
    static constexpr int kRecentLogLimit = 30;

    // The plain-text diagnostic report, gathered afresh. Never fails: every
    // source has a fallback, and a failed database read shows as its error
    // line. Blocks on the database and on the diagnostics journal's queue, so
    // call it from a task of the pool: never on the GUI thread, never on the
    // journal's queue.
    static std::string generateReport(const DiagnosticRuntimeState& runtime, const ReportSources& sources);

    // `generateReport` on a user-initiated task of the shared pool; `onReport`
    // then runs on `mainThread` (null: the installed main thread). Returns at once.
    static void generateReportAsync(DiagnosticRuntimeState runtime, ReportSources sources,
                                    std::function<void(std::string)> onReport, MainThreadExecutor* mainThread = nullptr);

    // The steps of `generateReport`: gather, then compose seven sections
    // separated by one empty line, without a final line feed.
    static ReportValues gatherReportValues(const DiagnosticRuntimeState& runtime, const ReportSources& sources);
    static std::string composeReport(const ReportValues& values);

    // "key_layout", "input_method", "other", or "unknown" for an empty id. The
    // id itself never reaches the report.
    static std::string keyboardLayoutCategory(std::string_view inputSourceID);

    // "Error Type: <token>, Domain: <token>, Code: <code>".
    static std::string errorLine(std::exception_ptr error);

    // The distribution's name from os-release text: PRETTY_NAME, else NAME and
    // VERSION_ID, else "Linux"; unquoted, without control characters, at most
    // 100 bytes.
    static std::string operatingSystemName(std::string_view osReleaseText);
    // The operating-system value of the header: the name, then ", kernel " and
    // the kernel release when `uname` gives one.
    static std::string operatingSystemDescription(std::string_view osReleaseText,
                                                  const std::optional<std::string>& kernelRelease);

    // --- crash reports

    // The body of the "=== Crash Reports ===" section: the newest three of the
    // program's crash notes (files in the diagnostics folder whose name holds
    // "tarnwick") by date, then the key lines of the newest one, each line
    // indented by two spaces. Never fails: a folder that cannot be listed gives
    // "  No crash reports directory found".
    static std::string crashReportsSection();
    static std::string crashReportsSection(const std::filesystem::path& folder);

    // The allow-listed key lines of one crash report's text: exception type,
    // whether the exception codes are zero, termination signal, namespace and
    // code form, crashed thread and the image category of each of its first
    // 30 frames. Never empty.
    static std::vector<std::string> crashKeyLines(std::string_view reportText);

    // What follows `prefix` on the first line that starts with it, without
    // surrounding spaces and tabs; none when no line does.
    static std::optional<std::string> lineValue(std::string_view prefix, const std::vector<std::string>& lines);

    // Tokens of the names in a crash report; "other" for anything unknown.
    static std::string exceptionTypeToken(std::string_view name);
    static std::string terminationSignalToken(std::string_view name);
    static std::string terminationNamespaceToken(std::string_view name);
    // "app" (the program's own image), "system" or "other".
    static std::string imageCategory(std::string_view imageName);
};

}  // namespace tarnwick
