#include "app/DiagnosticBundle.hpp"

#include <atomic>

#include <sys/utsname.h>
#include <unicode/datefmt.h>
#include <unicode/regex.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "capture/PrivacySettings.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "diagnostics/DiagnosticsJournal.hpp"
#include "models/DatabaseManager.hpp"
#include "platform/CapturePermission.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/BuildInfo.hpp"
#include "shared/Formatters.hpp"
#include "shared/MainThreadExecutor.hpp"
#include "shared/Preferences.hpp"
#include "shared/RegularFile.hpp"
#include "shared/TaskPool.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxListedReports = 3;
// Bounds of the files read: a crash report with its frames, the system's release notes.
constexpr std::uintmax_t kMaxCrashReportBytes = 4 * 1024 * 1024;
constexpr std::uintmax_t kMaxOSReleaseBytes = 64 * 1024;
constexpr int kMaxFrameLines = 30;

std::string asciiUppercased(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return upper;
}

std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const auto start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(blanks);
    return text.substr(start, end - start + 1);
}

constexpr std::string_view kSpacesAndTabs = " \t";
constexpr std::string_view kSpacesTabsAndLineBreaks = " \t\r\n";

template <std::size_t N>
std::string tokenFrom(std::string_view key, const std::pair<std::string_view, std::string_view> (&table)[N]) {
    for (const auto& [name, token] : table) {
        if (name == key) return std::string(token);
    }
    return "other";
}

// The first match of `pattern` in `value` (ICU's syntax: "\s", "\b", "(?i)"),
// with its capture groups; none when the pattern does not compile or match.
std::optional<std::vector<std::string>> firstMatch(const char* pattern, std::string_view value) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), value.size()));
    icu::RegexMatcher matcher(icu::UnicodeString(pattern, -1, US_INV), input, 0, status);
    if (U_FAILURE(status) || !matcher.find(status) || U_FAILURE(status)) return std::nullopt;
    std::vector<std::string> groups;
    for (int32_t i = 0; i <= matcher.groupCount(); ++i) {
        const icu::UnicodeString group = matcher.group(i, status);
        if (U_FAILURE(status)) return std::nullopt;
        std::string text;
        group.toUTF8String(text);
        groups.push_back(std::move(text));
    }
    return groups;
}

std::optional<std::string> firstGroup(const char* pattern, std::string_view value) {
    auto groups = firstMatch(pattern, value);
    if (!groups || groups->size() < 2) return std::nullopt;
    return (*groups)[1];
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return lines;
        start = end + 1;
    }
}

bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool isZeroCode(const std::string& piece) {
    const std::string lower = asciiLowercased(piece);
    return lower == "0" || lower == "-0" || lower == "0x0" || firstMatch("^0x0+$", lower).has_value();
}

void addExceptionCodes(const std::vector<std::string>& lines, std::vector<std::string>& keyLines) {
    const auto value = DiagnosticBundle::lineValue("Exception Codes:", lines);
    if (!value) return;
    if (!firstMatch("^\\s*(?:-?[0-9]{1,20}|0x[0-9A-Fa-f]{1,16})(?:\\s*,\\s*(?:-?[0-9]{1,20}|0x[0-9A-Fa-f]{1,16})){0,3}"
                    "\\s*$",
                    *value)) {
        return;
    }
    std::string spaced = *value;
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    bool anyNonzero = false;
    std::size_t start = 0;
    while ((start = spaced.find_first_not_of(" \t\r\n\f\v", start)) != std::string::npos) {
        const auto end = std::min(spaced.find_first_of(" \t\r\n\f\v", start), spaced.size());
        if (!isZeroCode(spaced.substr(start, end - start))) anyNonzero = true;
        start = end;
    }
    keyLines.push_back(std::string("Exception Codes: ") + (anyNonzero ? "nonzero" : "zero"));
}

void addCrashedThread(const std::vector<std::string>& lines, std::vector<std::string>& keyLines) {
    const auto value = DiagnosticBundle::lineValue("Crashed Thread:", lines);
    if (!value) return;
    const auto number = firstGroup("^\\s*([0-9]{1,6})\\b", *value);
    if (!number) return;
    keyLines.push_back("Crashed Thread: " + *number);

    const std::string header = "Thread " + *number + " Crashed:";
    const auto headerLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return trimmed(line, kSpacesTabsAndLineBreaks).starts_with(header);
    });
    if (headerLine == lines.end()) return;

    std::vector<std::string> frameLines;
    for (auto it = headerLine + 1; it != lines.end(); ++it) {
        const std::string_view line = trimmed(*it, kSpacesTabsAndLineBreaks);
        const bool isThreadLine = line.starts_with("Thread ");
        if (line.empty() || (isThreadLine && line.find("Crashed:") != std::string_view::npos) ||
            (isThreadLine && line.find("name:") != std::string_view::npos) || line.starts_with("Binary Images:") ||
            line.starts_with("Thread " + *number + " crashed with")) {
            break;
        }
        const auto frame =
            firstMatch("^\\s*([0-9]{1,4})\\s+([A-Za-z0-9_.-]{1,80})\\s+(0x[0-9A-Fa-f]{1,16})\\b", line);
        if (!frame || frame->size() < 3) continue;
        frameLines.push_back("frame=" + std::to_string(frameLines.size()) +
                             " image=" + DiagnosticBundle::imageCategory((*frame)[2]));
        if (frameLines.size() == kMaxFrameLines) break;
    }
    if (frameLines.empty()) return;
    keyLines.push_back(header);
    keyLines.insert(keyLines.end(), frameLines.begin(), frameLines.end());
}

// "3/5/26, 2:07 PM" in the user's locale and time zone.
std::string shortDateTime(std::chrono::system_clock::time_point time) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kShort, icu::DateFormat::kShort));
    if (!format) return "";
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(ms), text);
    std::string utf8;
    text.toUTF8String(utf8);
    return utf8;
}

struct DatedReport {
    fs::path path;
    std::chrono::system_clock::time_point modified;
};

}  // namespace

std::optional<std::string> DiagnosticBundle::lineValue(std::string_view prefix, const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        if (std::string_view(line).starts_with(prefix)) {
            return std::string(trimmed(std::string_view(line).substr(prefix.size()), kSpacesAndTabs));
        }
    }
    return std::nullopt;
}

std::string DiagnosticBundle::exceptionTypeToken(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"EXC_BAD_ACCESS", "bad_access"},   {"EXC_BAD_INSTRUCTION", "bad_instruction"},
        {"EXC_ARITHMETIC", "arithmetic"},   {"EXC_EMULATION", "emulation"},
        {"EXC_SOFTWARE", "software"},       {"EXC_BREAKPOINT", "breakpoint"},
        {"EXC_SYSCALL", "syscall"},         {"EXC_MACH_SYSCALL", "mach_syscall"},
        {"EXC_RPC_ALERT", "rpc_alert"},     {"EXC_CRASH", "crash"},
        {"EXC_RESOURCE", "resource"},       {"EXC_GUARD", "guard"},
        {"EXC_CORPSE_NOTIFY", "corpse_notify"},
    };
    return tokenFrom(asciiUppercased(name), kTable);
}

std::string DiagnosticBundle::terminationSignalToken(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"SIGABRT", "abort"},   {"SIGBUS", "bus"},       {"SIGFPE", "floating_point"},
        {"SIGILL", "illegal_instruction"}, {"SIGKILL", "killed"}, {"SIGSEGV", "segmentation"},
        {"SIGSYS", "bad_system_call"},     {"SIGTRAP", "trap"},
    };
    return tokenFrom(asciiUppercased(name), kTable);
}

std::string DiagnosticBundle::terminationNamespaceToken(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
        {"SIGNAL", "signal"},         {"CODESIGNING", "code_signing"}, {"CODESIGN", "code_signing"},
        {"DYLD", "dynamic_loader"},   {"TCC", "privacy_control"},      {"LIBSYSTEM", "libsystem"},
        {"FRONTBOARD", "frontboard"}, {"RUNNINGBOARD", "runningboard"},
    };
    return tokenFrom(asciiUppercased(name), kTable);
}

std::string DiagnosticBundle::imageCategory(std::string_view imageName) {
    const std::string lower = asciiLowercased(imageName);
    if (lower.find("tarnwick") != std::string::npos || lower.find("tarnwik") != std::string::npos) return "app";
    if (lower.starts_with("lib") || lower.find("framework") != std::string::npos || lower == "dyld") return "system";
    return "other";
}

std::vector<std::string> DiagnosticBundle::crashKeyLines(std::string_view reportText) {
    const auto lines = splitLines(reportText);
    std::vector<std::string> keyLines;

    if (auto value = lineValue("Exception Type:", lines)) {
        if (auto name = firstGroup("^\\s*([A-Z][A-Z0-9_]{1,39})\\b", *value)) {
            keyLines.push_back("Exception Type: " + exceptionTypeToken(*name));
        }
    }
    addExceptionCodes(lines, keyLines);
    if (auto value = lineValue("Termination Signal:", lines)) {
        if (auto name = firstGroup("^\\s*(SIG[A-Z0-9]{1,20})\\b", *value)) {
            keyLines.push_back("Termination Signal: " + terminationSignalToken(*name));
        }
    }
    if (auto value = lineValue("Termination Reason:", lines)) {
        if (auto name = firstGroup("(?i)\\bNamespace\\s+([A-Za-z0-9_.-]{1,40})", *value)) {
            keyLines.push_back("Termination Namespace: " + terminationNamespaceToken(*name));
        }
        if (auto code = firstGroup("(?i)\\bCode\\s+(0x[0-9A-Fa-f]{1,16}|-?[0-9]{1,12})", *value)) {
            keyLines.push_back(std::string("Termination Code: ") +
                               (asciiLowercased(*code).starts_with("0x") ? "hex" : "numeric"));
        }
    }
    addCrashedThread(lines, keyLines);

    if (keyLines.empty()) keyLines.push_back("No allowlisted crash metadata available");
    return keyLines;
}

std::string DiagnosticBundle::crashReportsSection() { return crashReportsSection(DiagnosticsJournal::defaultFolder()); }

std::string DiagnosticBundle::crashReportsSection(const fs::path& folder) {
    std::vector<fs::path> reports;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return "  No crash reports directory found";
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return "  No crash reports directory found";
        const std::string name = it->path().filename().string();
        if (name.starts_with(".")) continue;
        const std::string lower = asciiLowercased(name);
        if (lower.find("tarnwick") != std::string::npos || lower.find("tarnwik") != std::string::npos) {
            reports.push_back(it->path());
        }
    }
    if (reports.empty()) return "  No crash reports found";

    std::vector<DatedReport> dated;
    for (const auto& path : reports) {
        const auto modified = fs::last_write_time(path, ec);
        if (ec) continue;
        dated.push_back({path, std::chrono::file_clock::to_sys(modified)});
    }
    // Newest first; equal dates by name, newest-looking name first.
    std::sort(dated.begin(), dated.end(), [](const DatedReport& a, const DatedReport& b) {
        return a.modified != b.modified ? a.modified > b.modified : a.path.filename() > b.path.filename();
    });

    std::vector<std::string> lines;
    for (std::size_t i = 0; i < std::min(dated.size(), kMaxListedReports); ++i) {
        lines.push_back("  Crash " + std::to_string(i + 1) + " (" + shortDateTime(dated[i].modified) + ")");
    }
    if (!dated.empty()) {
        try {
            const std::string text = readRegularFile(dated.front().path, kMaxCrashReportBytes);
            if (isValidUtf8(text)) {
                lines.emplace_back();
                lines.push_back("  --- Most Recent Crash (key lines) ---");
                for (const auto& keyLine : crashKeyLines(text)) lines.push_back("  " + keyLine);
            }
        } catch (const std::exception& error) {
            // unreadable: the numbered lines stand alone
            logCaughtError("diagnostic_bundle.crash_report_text", error);
        }
    }

    std::string body;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) body += '\n';
        body += lines[i];
    }
    return body;
}

// --- the report

namespace {

constexpr std::size_t kMaxSystemTextBytes = 100;

std::string joinedLines(const std::vector<std::string>& lines, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += separator;
        text += lines[i];
    }
    return text;
}

std::string yesNo(bool value) { return value ? "Yes" : "No"; }


// A value of the system's own files, made safe for one report line: control
// characters dropped, cut at a character boundary.
std::string systemText(std::string_view value) {
    std::string text;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) continue;
        text += c;
    }
    if (text.size() > kMaxSystemTextBytes) {
        std::size_t cut = kMaxSystemTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    if (!isValidUtf8(text)) return "";
    return std::string(trimmed(text, kSpacesAndTabs));
}

// One os-release assignment's value, with the shell quoting it may use.
std::string osReleaseValue(std::string_view raw) {
    raw = trimmed(raw, kSpacesAndTabs);
    if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'')) {
        const char quote = raw.front();
        if (raw.back() == quote) raw = raw.substr(1, raw.size() - 2);
        if (quote == '\'') return std::string(raw);
    }
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value += raw[i];
    }
    return value;
}

std::optional<std::string> osReleaseField(std::string_view text, std::string_view key) {
    for (const auto& line : splitLines(text)) {
        const std::string_view entry = trimmed(line, kSpacesTabsAndLineBreaks);
        if (entry.size() > key.size() && entry.starts_with(key) && entry[key.size()] == '=') {
            std::string value = systemText(osReleaseValue(entry.substr(key.size() + 1)));
            if (!value.empty()) return value;
        }
    }
    return std::nullopt;
}

std::string readOSRelease() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        try {
            return readRegularFile(path, kMaxOSReleaseBytes);
        } catch (const std::exception& error) {
            logCaughtError("diagnostic_bundle.os_release", error);
        }
    }
    return "";
}

struct KernelInfo {
    std::optional<std::string> release;
    std::optional<std::string> machine;
};

KernelInfo readKernelInfo() {
    struct utsname name {};
    if (uname(&name) != 0) return {};
    KernelInfo info;
    if (auto release = systemText(name.release); !release.empty()) info.release = release;
    if (auto machine = systemText(name.machine); !machine.empty()) info.machine = machine;
    return info;
}

std::string headerSection(const DiagnosticBundle::ReportValues& values) {
    return joinedLines({"=== Tarnwick Diagnostic Report ===",
                        "App Version: " + values.appVersion + " (" + values.build + ")",
                        "OS: " + values.operatingSystem, "Architecture: " + values.architecture,
                        "Date: " + values.reportTime},
                       "\n");
}

std::string runtimeSection(const DiagnosticBundle::ReportValues& values) {
    return joinedLines({"=== Runtime ===", "Capture Enabled: " + yesNo(values.captureEnabled),
                        "Capture Paused: " + yesNo(values.capturePaused),
                        "Capture Status: " + values.captureStatusText,
                        "Accessibility Granted: " + yesNo(values.accessibilityGranted),
                        "Keyboard Layout Category: " + values.layoutCategory},
                       "\n");
}

std::string databaseSection(const DiagnosticBundle::ReportValues& values) {
    std::vector<std::string> lines{"=== Database ==="};
    if (values.databaseError) {
        lines.push_back("  " + DiagnosticBundle::errorLine(values.databaseError));
        return joinedLines(lines, "\n");
    }
    std::vector<std::string> filled;
    // std::map orders the names by byte, which is code-point order for these ASCII names.
    for (const auto& [name, count] : values.tableCounts) {
        if (count > 0) filled.push_back("  " + name + ": " + std::to_string(count));
    }
    lines.push_back("  Tables Tracked: " + std::to_string(values.tableCounts.size()));
    lines.push_back("  Tables With Data: " + std::to_string(filled.size()));
    if (filled.empty()) lines.emplace_back("  No tracked tables contain data yet");
    lines.insert(lines.end(), filled.begin(), filled.end());
    return joinedLines(lines, "\n");
}

std::string listSection(const char* title, const std::vector<std::string>& entries, const char* placeholder) {
    std::vector<std::string> lines{title};
    if (entries.empty()) lines.emplace_back(placeholder);
    for (const auto& entry : entries) lines.push_back("  " + entry);
    return joinedLines(lines, "\n");
}

}  // namespace

std::string DiagnosticBundle::keyboardLayoutCategory(std::string_view inputSourceID) {
    const std::string lower = asciiLowercased(inputSourceID);
    if (lower.find(".keylayout.") != std::string::npos) return "key_layout";
    if (lower.find(".inputmethod.") != std::string::npos || lower.find(".input_method.") != std::string::npos) {
        return "input_method";
    }
    return inputSourceID.empty() ? "unknown" : "other";
}

std::string DiagnosticBundle::errorLine(std::exception_ptr error) {
    const auto classification = AppLog::classifyError(error);
    return "Error Type: " + std::string(classification.typeToken()) +
           ", Domain: " + std::string(classification.domainToken()) +
           ", Code: " + std::to_string(classification.code);
}

std::string DiagnosticBundle::operatingSystemName(std::string_view osReleaseText) {
    if (auto pretty = osReleaseField(osReleaseText, "PRETTY_NAME")) return *pretty;
    if (auto name = osReleaseField(osReleaseText, "NAME")) {
        const auto version = osReleaseField(osReleaseText, "VERSION_ID");
        return systemText(version ? *name + " " + *version : *name);
    }
    return "Linux";
}

std::string DiagnosticBundle::operatingSystemDescription(std::string_view osReleaseText,
                                                         const std::optional<std::string>& kernelRelease) {
    std::string description = operatingSystemName(osReleaseText);
    if (kernelRelease && !kernelRelease->empty()) description += ", kernel " + *kernelRelease;
    return description;
}

namespace {
std::atomic<CapturePermission*> installedReportCapturePermission{nullptr};
}  // namespace

void DiagnosticBundle::installCapturePermission(CapturePermission* permission) {
    installedReportCapturePermission = permission;
}

DiagnosticBundle::ReportValues DiagnosticBundle::gatherReportValues(const DiagnosticRuntimeState& runtime,
                                                                    const ReportSources& sources) {
    ReportValues values;

    // What the program and the system say of themselves.
    values.appVersion = build::kApplicationVersion;
    const KernelInfo kernel = readKernelInfo();
    values.operatingSystem = operatingSystemDescription(readOSRelease(), kernel.release);
    values.architecture = kernel.machine.value_or("Unknown");
    Preferences& preferences = sources.preferences ? *sources.preferences : Preferences::standard();
    values.captureEnabled = PrivacySettings::captureEnabled(preferences);
    values.capturePaused = PrivacySettings::captureIsPaused(preferences);
    CapturePermission* permission = sources.capturePermission ? sources.capturePermission : installedReportCapturePermission.load();
    values.accessibilityGranted = permission && permission->isTrusted();

    // What the caller read on the main thread.
    values.layoutCategory = keyboardLayoutCategory(runtime.currentLayoutID);
    const auto statusText = runtime.captureStatus ? displayText(*runtime.captureStatus) : std::nullopt;
    values.captureStatusText = statusText ? std::string(*statusText) : "Active";
    values.reportTime = formatIso8601UtcSeconds(sources.clock ? sources.clock() : std::chrono::system_clock::now());

    try {
        DatabaseManager& database = sources.database ? *sources.database : DatabaseManager::shared();
        values.tableCounts = database.diagnosticTableCounts();
    } catch (const std::exception&) {
        values.databaseError = std::current_exception();
    }

    DiagnosticsJournal& journal = sources.journal ? *sources.journal : DiagnosticsJournal::shared();
    values.sessionHealth = journal.sessionHealthText();
    values.crashReports = sources.crashReportsFolder.empty() ? crashReportsSection()
                                                             : crashReportsSection(sources.crashReportsFolder);
    values.breadcrumbs = journal.recentBreadcrumbs(kBreadcrumbLimit);
    values.recentLogs = AppLog::recentLines(kRecentLogLimit);
    return values;
}

std::string DiagnosticBundle::composeReport(const ReportValues& values) {
    return joinedLines(
        {headerSection(values), runtimeSection(values), databaseSection(values),
         "=== Session Health ===\n" + values.sessionHealth, "=== Crash Reports ===\n" + values.crashReports,
         listSection("=== Persistent Breadcrumbs ===", values.breadcrumbs, "  No persistent breadcrumbs captured"),
         listSection("=== Recent Logs ===", values.recentLogs, "  No in-memory logs captured")},
        "\n\n");
}

std::string DiagnosticBundle::generateReport(const DiagnosticRuntimeState& runtime, const ReportSources& sources) {
    return composeReport(gatherReportValues(runtime, sources));
}

void DiagnosticBundle::generateReportAsync(DiagnosticRuntimeState runtime, ReportSources sources,
                                           std::function<void(std::string)> onReport, MainThreadExecutor* mainThread) {
    MainThreadExecutor& main = mainThread ? *mainThread : MainThreadExecutor::current();
    TaskPool::shared().submit(TaskPriority::userInitiated, [runtime = std::move(runtime), sources = std::move(sources),
                                                            onReport = std::move(onReport), &main]() mutable {
        std::string report = generateReport(runtime, sources);
        main.post([onReport = std::move(onReport), report = std::move(report)]() mutable {
            onReport(std::move(report));
        });
    });
}

}  // namespace tarnwick
