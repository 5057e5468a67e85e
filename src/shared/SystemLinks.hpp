#pragma once

#include <filesystem>

namespace tarnwick {

// The running program on disk: the canonical path of its executable (links,
// "." and ".." resolved), which the settings show and copy for the desktop's
// capture permission. An executable that cannot be resolved comes back made
// absolute and lexically normal. Never fails.
std::filesystem::path appBundleURL(const std::filesystem::path& executable = "/proc/self/exe");

}  // namespace tarnwick
