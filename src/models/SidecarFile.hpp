#pragma once

#include <filesystem>
#include <string_view>

namespace tarnwick {

// Replaces a small file beside the database so that a crash or power loss
// leaves the old file or the complete new one: creates the folder, writes
// `<name>.tmp` in it (removing a stale one first), flushes it, renames it over
// `path` and flushes the folder. Throws `std::system_error` (or the file
// system's error); the old file stays as it was on any failure.
void writeSidecarFile(const std::filesystem::path& path, std::string_view contents);

}  // namespace tarnwick
