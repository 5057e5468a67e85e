#pragma once

#include <filesystem>

namespace tarnwick {

// The folder of the program's data files (word lists, code lines):
// `TARNWICK_RESOURCES` when set, else the build's resource folder when it
// exists, else the installed data folder.
std::filesystem::path resourceDirectory();

}  // namespace tarnwick
