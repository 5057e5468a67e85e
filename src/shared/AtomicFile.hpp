#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

// Replaces `path` with `contents` so that a crash or power loss leaves either
// the old file or the new one, never a mix: the bytes go to a temporary file in
// the same folder, are flushed, renamed over `path`, and the folder is flushed.
// Throws `std::system_error` (and leaves the old file as it was) on failure.
void writeFileAtomically(const std::filesystem::path& path, std::string_view contents, unsigned mode = 0600);
// The same with the contents written piece by piece: `produce` calls the
// writer it is given in order. Whatever `produce` throws leaves the old file.
// `temporaryCreated`, when set, is told the temporary file's path before
// anything is written to it (a killed process leaves that file behind).
using FileChunkWriter = std::function<void(std::string_view)>;
void writeFileAtomicallyStreamed(const std::filesystem::path& path,
                                 const std::function<void(const FileChunkWriter&)>& produce, unsigned mode = 0600,
                                 const std::function<void(const std::filesystem::path&)>& temporaryCreated = {});
// Whether `name` is the name of a temporary file `writeFileAtomically...`
// made for a file named `target` (".<target>." and six more characters).
bool isAtomicWriteTemporary(std::string_view name, std::string_view target);

// The whole of a regular file, of any size; throws as `readRegularFile` does.
// What the program reads of a file a user can replace goes through
// `readRegularFile` with the bound that file can have.
std::string readFile(const std::filesystem::path& path);

// Renames `source` over `destination` atomically; throws `std::system_error`
// with the system's error number.
void atomicRename(const std::filesystem::path& source, const std::filesystem::path& destination);

// Flushes a folder's entries to stable storage, so a rename inside it survives
// a power loss. Throws `std::system_error`.
void syncDirectory(const std::filesystem::path& dir);

}  // namespace tarnwick
