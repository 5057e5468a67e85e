#include "platform/linux/ProcessName.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

#include "diagnostics/CaughtError.hpp"
#include "shared/RegularFile.hpp"

namespace tarnwick {

namespace {

std::string baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// systemd escapes a unit name's dashes as "\x2d".
std::string unescapedUnitPart(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 4) == "\\x2d") {
            out += '-';
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string unitApplicationId(std::string_view unit) {
    constexpr std::string_view prefix = "app-";
    if (!unit.starts_with(prefix)) return {};
    unit.remove_prefix(prefix.size());
    if (unit.ends_with(".scope")) {
        unit.remove_suffix(6);
        const auto dash = unit.rfind('-');
        if (dash == std::string_view::npos) return {};
        unit = unit.substr(0, dash);  // the random part
    } else if (unit.ends_with(".service")) {
        unit.remove_suffix(8);
        unit = unit.substr(0, unit.find('@'));
    } else {
        return {};
    }
    // An id keeps its own dashes escaped: a dash left is the launcher's.
    if (const auto dash = unit.find('-'); dash != std::string_view::npos) unit.remove_prefix(dash + 1);
    return unescapedUnitPart(unit);
}

bool isInterpreter(const std::string& program) {
    constexpr std::array<std::string_view, 10> kInterpreters = {"python", "perl", "ruby", "node", "nodejs",
                                                                "sh",     "bash", "dash", "lua",  "php"};
    for (const auto interpreter : kInterpreters) {
        // "python3", "python3.11", "perl5.36": the version follows the name.
        if (program.starts_with(interpreter) &&
            program.find_first_not_of("0123456789.", interpreter.size()) == std::string::npos)
            return true;
    }
    return false;
}

// The script an interpreter's command line runs: its first argument that is
// no option; after "-m", the module.
std::string scriptName(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "-m" && i + 1 < arguments.size()) return arguments[i + 1];
        if (argument == "-c" || argument == "-e") return {};  // inline code: no script to name
        if (!argument.empty() && argument[0] != '-') return baseName(argument);
    }
    return {};
}

}  // namespace

std::optional<std::string> readProcessFile(std::int32_t pid, std::string_view name) {
    if (pid <= 0) return std::nullopt;
    constexpr std::uintmax_t kMaxBytes = 16u << 20;
    try {
        return readRegularFile("/proc/" + std::to_string(pid) + "/" + std::string(name), kMaxBytes);
    } catch (const RegularFileError&) {
        return std::nullopt;  // nothing /proc holds: no process's file to read
    } catch (const std::system_error& error) {
        // Gone (ENOENT, ESRCH) or another user's (EACCES): nothing to tell of it.
        if (error.code() != std::errc::no_such_file_or_directory && error.code() != std::errc::no_such_process &&
            error.code() != std::errc::permission_denied)
            logCaughtError("process_name.read_process_file", error);
        return std::nullopt;
    }
}

std::vector<std::string> nulSeparated(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const auto end = text.find('\0');
        parts.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return parts;
}

std::string processName(std::int32_t pid) {
    if (pid <= 0) return {};
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

ProcessFacts processFacts(std::int32_t pid) {
    ProcessFacts facts;
    if (pid <= 0) return facts;
    facts.arguments = nulSeparated(readProcessFile(pid, "cmdline").value_or(""));
    facts.environment = nulSeparated(readProcessFile(pid, "environ").value_or(""));
    facts.cgroup = readProcessFile(pid, "cgroup").value_or("");
    facts.kernelName = processName(pid);
    return facts;
}

std::string launchedApplicationId(const ProcessFacts& facts) {
    constexpr std::string_view launched = "GIO_LAUNCHED_DESKTOP_FILE=";
    for (const auto& variable : facts.environment) {
        if (!variable.starts_with(launched)) continue;
        std::string id = std::filesystem::path(variable.substr(launched.size())).stem().string();
        if (!id.empty()) return id;
    }
    // "0::/user.slice/.../app.slice/app-gnome-org.kde.kate-4711.scope": the last folder names the unit.
    std::stringstream lines(facts.cgroup);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::string id = unitApplicationId(baseName(line)); !id.empty()) return id;
    }
    return {};
}

std::string knownProgramName(const ProcessFacts& facts,
                             const std::function<std::optional<std::string>(const std::string&)>& entryName) {
    if (const std::string id = launchedApplicationId(facts); !id.empty()) {
        if (entryName) {
            if (auto name = entryName(id); name && !name->empty()) return *name;
        }
        return id;
    }
    const std::string program = facts.arguments.empty() ? std::string() : baseName(facts.arguments.front());
    if (isInterpreter(program)) {
        if (std::string script = scriptName(facts.arguments); !script.empty()) return script;
    }
    return program.empty() ? facts.kernelName : program;
}

}  // namespace tarnwick
