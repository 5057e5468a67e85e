#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "overview/OverviewData.hpp"

namespace tarnwick {

// The error of the overview's persisted read model. Two errors are equal when
// their case and payload are; the case's position is its logged error code.
class OverviewProjectionError : public std::runtime_error {
public:
    enum class Kind {
        missingRange,
        nonFiniteValue,
        schemaVersionMismatch,
        projectorVersionMismatch,
        snapshotVersionMismatch,
        checksumMismatch,
        corruptSnapshot,
    };

    static OverviewProjectionError missingRange(OverviewTimeRange range);
    static OverviewProjectionError nonFiniteValue(OverviewTimeRange range, std::string field);
    static OverviewProjectionError versionMismatch(Kind kind, std::int64_t expected, std::int64_t actual);
    static OverviewProjectionError checksumMismatch();
    static OverviewProjectionError corruptSnapshot();

    Kind kind() const { return kind_; }
    int code() const { return static_cast<int>(kind_); }
    std::optional<OverviewTimeRange> range() const { return range_; }
    const std::string& field() const { return field_; }
    std::int64_t expected() const { return expected_; }
    std::int64_t actual() const { return actual_; }

    bool operator==(const OverviewProjectionError& other) const {
        return kind_ == other.kind_ && range_ == other.range_ && field_ == other.field_ &&
               expected_ == other.expected_ && actual_ == other.actual_;
    }

private:
    OverviewProjectionError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
    std::optional<OverviewTimeRange> range_;
    std::string field_;
    std::int64_t expected_ = 0;
    std::int64_t actual_ = 0;
};

// The stored form of an overview snapshot: compact JSON with sorted keys and a
// checksum of its bytes. Non-finite numbers are refused both ways.
struct OverviewSnapshotCodec {
    static constexpr std::int64_t currentSnapshotVersion = 1;

    // (JSON text, checksum). Throws `OverviewProjectionError` for a missing
    // range or a non-finite figure, and the JSON writer's error otherwise.
    static std::pair<std::string, std::string> encode(const OverviewSnapshot& snapshot);
    // The snapshot of exactly the four ranges. The version is checked before
    // the checksum, both after the text parsed; a JSON error passes through.
    static OverviewSnapshot decode(std::string_view json, std::int64_t expectedVersion,
                                   const std::optional<std::string>& expectedChecksum);
};

// Every range present; the headline figures finite.
void validateProjectionSnapshot(const OverviewSnapshot& snapshot);

}  // namespace tarnwick
