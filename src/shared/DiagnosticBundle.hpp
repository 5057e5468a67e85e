#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The plain-text diagnostic report that the user copies for a support request.
// Only fixed labels, counts, dates and allow-listed tokens reach it: no typed
// text, path, address or symbol name.
class DiagnosticBundle {
public:
    DiagnosticBundle() = delete;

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
