#pragma once

// The newest drill of each word drilled under an input source, kept in the
// encrypted database with the newest word event it had read: a later launch
// reads only the rows added since, not every drill row of the source.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tarnwick::kept_last_drilled {

inline constexpr const char* kKeyPrefix = "last_drilled_kept_v1_";

struct Record {
    // `overview_projection_revision::fetchWithBuild` when read: the rows up
    // to `throughId` are unchanged while it is.
    std::string token;
    std::int64_t throughId = 0;  // the newest word event when read
    std::map<std::string, std::int64_t> drilled;
};

std::string key(const std::string& inputSourceId);

std::string encode(const Record& record);
// None when `text` is not a whole record.
std::optional<Record> decode(const std::string& text);

}  // namespace tarnwick::kept_last_drilled
