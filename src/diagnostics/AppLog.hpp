#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "diagnostics/AppLogEventID.hpp"
#include "diagnostics/AppLogField.hpp"

namespace tarnwick {

// The one event log of the program. An event is a numbered event plus typed,
// allow-listed fields, never free text, so no typed text, path or error message
// can reach a line. Each line goes to a 200-entry memory ring, to the
// diagnostics journal's breadcrumbs and to the system log.
//
// Every operation may be called from any thread, never fails and never waits
// for the disk or the log daemon: a call formats a short string, appends it to
// the ring under a lock and hands copies to background writers.
class AppLog {
public:
    AppLog() = delete;

    using EventID = AppLogEventID;
    using FieldKey = AppLogFieldKey;
    using FieldToken = AppLogFieldToken;
    using Field = AppLogField;

    enum class Level { debug, info, warning, error };
    enum class Category { app, capture };

    // One element of the memory ring.
    struct Entry {
        std::chrono::system_clock::time_point timestamp;
        Category category = Category::app;
        Level level = Level::info;
        std::string message;
    };

    // The fields of one call: a braced list at the call site, or a vector.
    // Borrows the elements for the duration of the call.
    class Fields {
    public:
        Fields() : Fields(nullptr, 0) {}
        Fields(std::initializer_list<Field> fields) : Fields(fields.begin(), fields.size()) {}
        Fields(const std::vector<Field>& fields) : Fields(fields.data(), fields.size()) {}
        const Field* begin() const { return data_; }
        const Field* end() const { return data_ + size_; }
        std::size_t size() const { return size_; }

    private:
        Fields(const Field* data, std::size_t size) : data_(data), size_(size) {}
        const Field* data_;
        std::size_t size_;
    };

    // An error as the three error fields of a line: the type token (0 to 4),
    // the domain token (0 to 7) and the code.
    struct ErrorClassification {
        std::uint8_t typeIndex = 4;
        std::uint8_t domainIndex = 7;
        std::int64_t code = 0;

        std::string_view typeToken() const;
        std::string_view domainToken() const;
        bool operator==(const ErrorClassification&) const = default;
    };

    // Implemented by error types that carry a domain and code of their own, for
    // example a database error with the domain "sqlite" and the SQLite result
    // code. Other exceptions are classified by their dynamic type.
    class ErrorIdentity {
    public:
        virtual ~ErrorIdentity() = default;
        virtual std::string errorDomain() const = 0;
        virtual std::int64_t errorCode() const = 0;
    };

    // Domain texts that `classifyError` maps by exact equality, besides the
    // standard library's own categories ("generic" and "system" are posix,
    // "iostream" and "future" are the library's own). Error categories of the
    // desktop libraries, the updater and network loading use these names.
    static constexpr std::string_view kDesktopLibraryErrorDomain = "glib";
    static constexpr std::string_view kURLErrorDomain = "url";
    static constexpr std::string_view kUpdaterErrorDomain = "updater";

    // Entry points.
    //   error        ring and journal app/ERROR, system log "app" at the error type
    //   warning      app/WARN, system log "app" at the error type
    //   info         app/INFO, system log "app" at the info type
    //   captureInfo  capture/INFO, system log "capture" at the info type; the
    //                capture thread's entry point
    // `error` adds the error's three classified fields after the caller's.
    static void error(EventID event, Fields fields = {}, std::exception_ptr error = nullptr);
    static void error(EventID event, Fields fields, const std::exception& error);
    static void error(EventID event, Fields fields, std::error_code error);
    static void warning(EventID event, Fields fields = {});
    static void info(EventID event, Fields fields = {});
    static void captureInfo(EventID event, Fields fields = {});

    // "event=<text id>" and one " key=value" per field, in order: integers in
    // decimal, booleans as 1 or 0, tokens as their word; then, with an error,
    // error_type, error_domain and error_code. Nothing is escaped.
    static std::string formatMessage(EventID event, Fields fields,
                                     const std::optional<ErrorClassification>& error = std::nullopt);

    // The three error tokens of any error. Type: cancellation (`CancellationError`),
    // decoding or encoding (a JSON reader or writer failure), ns_error (a plain
    // `std::system_error` or `std::error_code`), native_error (anything else).
    // Domain: from `ErrorIdentity`, else an error category's name, else the
    // exception's qualified type name ("tarnwick::..." gives "tarnwick").
    static ErrorClassification classifyError(std::exception_ptr error);
    static ErrorClassification classifyError(const std::exception& error);
    static ErrorClassification classifyError(std::error_code error);
    // The domain token for a domain text (the rules above, in table order).
    static std::uint8_t classifyErrorDomain(std::string_view domain);

    // Appends the message to the ring and hands the journal line to the
    // diagnostics journal, both with one time stamp.
    static void record(Category category, Level level, const std::string& message);

    // The newest max(limit, 1) ring entries, oldest first, as journal lines.
    static std::vector<std::string> recentLines(int limit);

    // `line` unchanged when it is a well-formed journal line whose message
    // passes every allow-list (events, keys, value kinds, tokens, no repeated
    // key); none otherwise. Used on every journal line read back from disk.
    static std::optional<std::string> sanitizeJournalLine(std::string_view line);

    // "[<ISO 8601 time, whole seconds, UTC>] [<category>] [<level>] <message>".
    static std::string journalLine(std::chrono::system_clock::time_point time, Category category, Level level,
                                   std::string_view message);

    static std::string_view eventName(EventID event) { return appLogEventName(event); }
    static std::string_view text(Level level);
    static std::string_view text(Category category);

    // The capture side's privacy-state refresh interval. There is no signpost
    // facility on this desktop, so the interval marks nothing and costs nothing.
    struct PrivacyRefreshInterval {};
    static PrivacyRefreshInterval beginPrivacyRefreshInterval() { return {}; }
    static void endPrivacyRefreshInterval(PrivacyRefreshInterval) {}

private:
    static void log(Category category, Level level, std::string message);
};

}  // namespace tarnwick
