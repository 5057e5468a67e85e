#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The kernel's name of a process (/proc/<pid>/comm); empty when it cannot be read.
std::string processName(std::int32_t pid);

// The file `name` of /proc/<pid> ("cmdline", "environ", "stat"...), read
// without blocking and up to 16 MB; none when the process is gone or not
// ours to read. Its contents are the other process's to choose: untrusted.
std::optional<std::string> readProcessFile(std::int32_t pid, std::string_view name);
// The strings of a NUL-separated /proc file (a command line, an environment).
std::vector<std::string> nulSeparated(std::string_view text);

// What /proc tells of a running program, for naming it to its user.
struct ProcessFacts {
    std::vector<std::string> arguments;    // its command line
    std::vector<std::string> environment;  // "NAME=value"
    std::string cgroup;                    // the contents of /proc/<pid>/cgroup
    std::string kernelName;                // /proc/<pid>/comm
};
// Empty fields for what cannot be read.
ProcessFacts processFacts(std::int32_t pid);

// The application id the desktop started the program under: the desktop
// entry its launcher named (GIO_LAUNCHED_DESKTOP_FILE), else the id in its
// systemd unit ("app-[<launcher>-]<id>-<random>.scope",
// "app-[<launcher>-]<id>@<random>.service"); empty when neither says one.
std::string launchedApplicationId(const ProcessFacts& facts);

// What the user knows the program as: the name of its desktop entry
// (`entryName` of its application id), else that id; else, for a program an
// interpreter runs (python3, perl, node, a shell...), its script's file name;
// else its program file's name; else the kernel's name.
std::string knownProgramName(const ProcessFacts& facts,
                             const std::function<std::optional<std::string>(const std::string& applicationId)>& entryName);

}  // namespace tarnwick
