#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// How the overview's persisted snapshot is fingerprinted.
struct OverviewProjectionSnapshotCodec {
    // FNV-1a 64-bit over the bytes, as 16 lower-case hexadecimal digits.
    static std::string checksum(std::string_view bytes);
};

}  // namespace tarnwick
