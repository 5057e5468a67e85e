#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vocabulary/BrowserTable.hpp"

namespace tarnwick {

// How the browsers of `BrowserTable` are installed on Linux: the file names
// of their executables, where a Firefox-family browser keeps its profiles
// and where a Chromium-family browser reads its managed policies.
struct BrowserProcessRow {
    std::string_view applicationId;
    std::span<const std::string_view> executables;
    // Below the home folder ("$XDG_CONFIG_HOME/..." below the configuration folder).
    std::span<const std::string_view> profileRoots;
    std::span<const std::string_view> policyFolders;
};

namespace BrowserProcesses {

std::span<const BrowserProcessRow> rows();
// The row of `applicationId`, or null.
const BrowserProcessRow* find(std::string_view applicationId);
// The browser whose executable `path` is (the kernel's " (deleted)" of an
// updated package allowed), or null.
const BrowserRow* browserOfExecutable(std::string_view path);
// The browser that process `pid` runs, whatever its windows call
// themselves; null for another program or one that cannot be read.
const BrowserRow* browserOfProcess(std::int32_t pid);

}  // namespace BrowserProcesses
}  // namespace tarnwick
