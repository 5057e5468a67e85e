#include "vocabulary/OverviewProjectionSnapshotCodec.hpp"

#include <cstdint>
#include <cstdio>

namespace tarnwick {

std::string OverviewProjectionSnapshotCodec::checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 0x100000001b3ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace tarnwick
