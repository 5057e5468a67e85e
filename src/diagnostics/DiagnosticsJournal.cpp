#include "diagnostics/DiagnosticsJournal.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "shared/AppPaths.hpp"
#include "shared/AtomicFile.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

constexpr const char* kDiagnosticsFolderName = "Diagnostics";

// Why the journal's own folder could not be found, logged once the journal
// takes lines: a log line then would ask for the journal being made.
std::mutex journalFolderFailureMutex;
std::exception_ptr journalFolderFailure;

std::exception_ptr takeJournalFolderFailure() {
    const std::lock_guard lock(journalFolderFailureMutex);
    return std::exchange(journalFolderFailure, nullptr);
}

// "2026-03-05T14:07:09.123Z"
std::string iso8601Milliseconds(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(milliseconds));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>((milliseconds.time_since_epoch() % 1000ms).count()));
    return buffer;
}

// A random (version 4) UUID in upper case. Straight from the kernel: the
// journal's thread may still run while the process exits, when library
// random generators are being torn down.
std::string newSessionID() {
    unsigned char bytes[16];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                  bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// The journal holds `kMaxJournalEntries` short lines between trims; the state
// files a few hundred bytes. Anything far larger is not read.
constexpr std::uintmax_t kMaxDiagnosticsFileBytes = 4 * 1024 * 1024;

// What a diagnostics file holds; none when it is absent or cannot be read.
// `oversized`, when given, is set for a regular file past the bound.
std::optional<std::string> readText(const std::optional<fs::path>& path, bool* oversized = nullptr) {
    if (!path) return std::nullopt;
    try {
        return readRegularFile(*path, kMaxDiagnosticsFileBytes);
    } catch (const std::system_error& error) {
        const auto* file = dynamic_cast<const RegularFileError*>(&error);
        if (oversized && file) *oversized = file->kind() == RegularFileError::Kind::tooLarge;
        // A file not written yet (a first start, no unclean exit so far) reads as none.
        if (error.code() != std::errc::no_such_file_or_directory) logCaughtError("diagnostics_journal.read_file", error);
        return std::nullopt;
    } catch (const std::exception& error) {
        logCaughtError("diagnostics_journal.read", error);
        return std::nullopt;
    }
}

bool writeText(const std::optional<fs::path>& path, const std::string& text) {
    if (!path) return false;
    try {
        writeFileAtomically(*path, text);
        return true;
    } catch (const std::exception& error) {
        logCaughtError("diagnostics_journal.write_file", error);
        return false;
    }
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<json> parsedObject(const std::string& text) {
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace

DiagnosticsJournal& DiagnosticsJournal::shared() {
    // Never released: lines may be appended until the process ends. The folder
    // is fixed here, on first use, not later on the queue.
    static auto* const instance = [] {
        auto* journal = new DiagnosticsJournal(defaultFolder());
        std::atexit([] { shared().finishForExit(); });
        return journal;
    }();
    return *instance;
}

void DiagnosticsJournal::finishForExit() { queue_.finishOnCallers(kExitWaitLimit); }

fs::path DiagnosticsJournal::defaultFolder() {
    try {
        return AppPaths::fromEnvironment().stateDir() / kDiagnosticsFolderName;
    } catch (const std::exception&) {
        {
            const std::lock_guard lock(journalFolderFailureMutex);
            journalFolderFailure = std::current_exception();
        }
        std::error_code ec;
        fs::path temporary = fs::temp_directory_path(ec);
        if (ec) temporary = "/tmp";
        return temporary / "tarnwick" / kDiagnosticsFolderName;
    }
}

DiagnosticsJournal::DiagnosticsJournal(std::optional<fs::path> folder, WallClock clock)
    : configuredFolder_(std::move(folder)), clock_(std::move(clock)) {}

DiagnosticsJournal::~DiagnosticsJournal() = default;

// Encoding and decoding.

std::string DiagnosticsJournal::encode(const SessionState& state) {
    ordered_json object = {
        {"sessionID", state.sessionID},
        {"launchedAtISO8601", state.launchedAtISO8601},
        {"updatedAtISO8601", state.updatedAtISO8601},
        {"didExitCleanly", state.didExitCleanly},
    };
    if (state.cleanExitAtISO8601) object["cleanExitAtISO8601"] = *state.cleanExitAtISO8601;
    return object.dump();
}

std::string DiagnosticsJournal::encode(const UncleanSessionSnapshot& snapshot) {
    return ordered_json{
        {"sessionID", snapshot.sessionID},
        {"launchedAtISO8601", snapshot.launchedAtISO8601},
        {"lastUpdateAtISO8601", snapshot.lastUpdateAtISO8601},
        {"detectedAtISO8601", snapshot.detectedAtISO8601},
    }
        .dump();
}

std::optional<DiagnosticsJournal::SessionState> DiagnosticsJournal::decodeSessionState(const std::string& text) {
    const auto object = parsedObject(text);
    if (!object) return std::nullopt;
    SessionState state;
    auto id = stringMember(*object, "sessionID");
    auto launched = stringMember(*object, "launchedAtISO8601");
    auto updated = stringMember(*object, "updatedAtISO8601");
    auto clean = object->find("didExitCleanly");
    if (!id || !launched || !updated || clean == object->end() || !clean->is_boolean()) return std::nullopt;
    state.sessionID = *id;
    state.launchedAtISO8601 = *launched;
    state.updatedAtISO8601 = *updated;
    state.didExitCleanly = clean->get<bool>();
    if (auto exit = object->find("cleanExitAtISO8601"); exit != object->end() && !exit->is_null()) {
        if (!exit->is_string()) return std::nullopt;
        state.cleanExitAtISO8601 = exit->get<std::string>();
    }
    return state;
}

std::optional<DiagnosticsJournal::UncleanSessionSnapshot> DiagnosticsJournal::decodeUncleanSessionSnapshot(
    const std::string& text) {
    const auto object = parsedObject(text);
    if (!object) return std::nullopt;
    auto id = stringMember(*object, "sessionID");
    auto launched = stringMember(*object, "launchedAtISO8601");
    auto lastUpdate = stringMember(*object, "lastUpdateAtISO8601");
    auto detected = stringMember(*object, "detectedAtISO8601");
    if (!id || !launched || !lastUpdate || !detected) return std::nullopt;
    return UncleanSessionSnapshot{*id, *launched, *lastUpdate, *detected};
}

// Public entry points.

void DiagnosticsJournal::bootstrap() {
    queue_.async([this] { bootstrapIfNeeded(); });
}

void DiagnosticsJournal::appendBreadcrumb(std::string line) {
    if (pendingBreadcrumbs_.push(std::move(line))) queue_.async([this] { drainBreadcrumbs(); });
}

void DiagnosticsJournal::markCleanShutdown() {
    queue_.sync([this] { recordCleanShutdown(); });
}

std::string DiagnosticsJournal::sessionHealthText() {
    return queue_.sync([this] {
        bootstrapIfNeeded();
        std::vector<std::string> lines;
        if (sessionState_) {
            lines.push_back("Current Session ID: " + sessionState_->sessionID);
            lines.push_back("Current Session Launch: " + sessionState_->launchedAtISO8601);
            lines.push_back("Current Session Last Update: " + sessionState_->updatedAtISO8601);
            lines.push_back(std::string("Current Session Clean Exit: ") +
                            (sessionState_->didExitCleanly ? "Yes" : "No (running)"));
        } else {
            lines.push_back("Current Session: unavailable");
        }
        const auto text = readText(lastUncleanSessionPath_);
        const auto snapshot = text ? decodeUncleanSessionSnapshot(*text) : std::nullopt;
        if (snapshot) {
            lines.push_back("Last Unclean Session ID: " + snapshot->sessionID);
            lines.push_back("Last Unclean Session Launch: " + snapshot->launchedAtISO8601);
            lines.push_back("Last Unclean Session Last Update: " + snapshot->lastUpdateAtISO8601);
            lines.push_back("Last Unclean Detected At: " + snapshot->detectedAtISO8601);
        } else {
            lines.push_back("Last Unclean Session: none recorded");
        }
        std::string joined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) joined += '\n';
            joined += "  " + lines[i];
        }
        return joined;
    });
}

std::vector<std::string> DiagnosticsJournal::recentBreadcrumbs(int limit) {
    return queue_.sync([this, limit] {
        bootstrapIfNeeded();
        std::vector<std::string> kept;
        const auto text = readText(journalPath_);
        if (!text) return kept;
        for (const auto& line : nonEmptyLines(*text)) {
            if (auto sanitized = AppLog::sanitizeJournalLine(line)) kept.push_back(std::move(*sanitized));
        }
        const std::size_t count = std::min(kept.size(), static_cast<std::size_t>(std::max(limit, 0)));
        return std::vector<std::string>(kept.end() - static_cast<std::ptrdiff_t>(count), kept.end());
    });
}

// On the queue.

std::string DiagnosticsJournal::timestamp() const { return iso8601Milliseconds(clock_()); }

void DiagnosticsJournal::bootstrapIfNeeded() {
    if (hasBootstrapped_) return;
    hasBootstrapped_ = true;  // a bootstrap that fails halfway is not retried
    prepareFiles();
    if (const auto failure = takeJournalFolderFailure()) logCaughtError("diagnostics_journal.default_folder", failure);
    detectUncleanExit();
    const std::string now = timestamp();
    sessionState_ = SessionState{newSessionID(), now, now, false, std::nullopt};
    writeSessionState(/*force=*/true);
}

void DiagnosticsJournal::prepareFiles() {
    const fs::path folder = configuredFolder_ ? *configuredFolder_ : defaultFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    diagnosticsDir_ = folder;
    journalPath_ = folder / "breadcrumbs.log";
    sessionStatePath_ = folder / "session-state.json";
    lastUncleanSessionPath_ = folder / "last-unclean-session.json";
    // O_NONBLOCK: a named pipe in the journal's place fails here instead of waiting for a reader.
    const int fd = ::open(journalPath_->c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd >= 0) ::close(fd);
    sanitizeExistingJournal();
}

// Drops lines that an older or damaged journal holds outside the allow-lists,
// and keeps the newest `kMaxJournalEntries`: runs that append fewer lines than
// a trim waits for (a test, a short command) would otherwise grow the file
// without end, and every later start and exit would read all of it.
void DiagnosticsJournal::sanitizeExistingJournal() {
    bool oversized = false;
    const auto text = readText(journalPath_, &oversized);
    // One grown past any trim (appended to by something else) starts afresh.
    if (oversized) writeText(journalPath_, "");
    if (!text) return;
    std::vector<std::string> kept;
    for (const auto& line : nonEmptyLines(*text)) {
        if (auto sanitized = AppLog::sanitizeJournalLine(line)) kept.push_back(std::move(*sanitized));
    }
    if (kept.size() > kMaxJournalEntries) kept.erase(kept.begin(), kept.end() - kMaxJournalEntries);
    const std::string cleaned = joinedLines(kept);
    if (cleaned != *text) writeText(journalPath_, cleaned);
}

void DiagnosticsJournal::detectUncleanExit() {
    const auto text = readText(sessionStatePath_);
    const auto previous = text ? decodeSessionState(*text) : std::nullopt;
    if (!previous || previous->didExitCleanly) return;
    const UncleanSessionSnapshot snapshot{previous->sessionID, previous->launchedAtISO8601,
                                          previous->updatedAtISO8601, timestamp()};
    writeText(lastUncleanSessionPath_, encode(snapshot));
}

void DiagnosticsJournal::drainBreadcrumbs() {
    for (const auto& line : pendingBreadcrumbs_.take()) appendOne(line);
}

void DiagnosticsJournal::appendOne(const std::string& line) {
    bootstrapIfNeeded();
    const auto sanitized = AppLog::sanitizeJournalLine(line);
    if (!sanitized) return;  // not appended, not counted, no heartbeat
    if (journalPath_) {
        const int fd = ::open(journalPath_->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd >= 0) {
            const bool written = !FaultInjection::take(FileOperation::write, journalPath_->native()) &&
                                 writeAll(fd, *sanitized + "\n");
            ::close(fd);
            if (written && ++appendCountSinceTrim_ >= kTrimEveryAppends) {
                appendCountSinceTrim_ = 0;
                trimJournal();
            }
        }
    }
    heartbeat();
}

void DiagnosticsJournal::trimJournal() {
    const auto text = readText(journalPath_);
    if (!text) return;
    const auto lines = nonEmptyLines(*text);
    if (lines.size() <= kMaxJournalEntries) return;
    writeText(journalPath_, joinedLines({lines.end() - kMaxJournalEntries, lines.end()}));
}

bool DiagnosticsJournal::flushIntervalPassed() const {
    if (!lastStateFlushAt_) return true;
    const auto now = clock_();
    // A clock set back must not stop the heartbeats until it catches up.
    return now < *lastStateFlushAt_ || now - *lastStateFlushAt_ >= kStateFlushInterval;
}

void DiagnosticsJournal::heartbeat() {
    if (!sessionState_ || !flushIntervalPassed()) return;
    sessionState_->updatedAtISO8601 = timestamp();
    writeSessionState(/*force=*/true);
}

void DiagnosticsJournal::writeSessionState(bool force) {
    if (!force && !flushIntervalPassed()) return;
    if (!sessionStatePath_ || !sessionState_) return;
    if (writeText(sessionStatePath_, encode(*sessionState_))) lastStateFlushAt_ = clock_();
}

void DiagnosticsJournal::recordCleanShutdown() {
    bootstrapIfNeeded();
    if (!sessionState_) return;
    const std::string now = timestamp();
    sessionState_->updatedAtISO8601 = now;
    sessionState_->cleanExitAtISO8601 = now;
    sessionState_->didExitCleanly = true;
    writeSessionState(/*force=*/true);
}

}  // namespace tarnwick
