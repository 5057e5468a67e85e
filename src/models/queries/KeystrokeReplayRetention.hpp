#pragma once

#include <cstdint>

namespace tarnwick {
class Connection;
}

namespace tarnwick::keystroke_replay_retention {

// How long the keystroke replays of stored words are kept. Each runs inside
// the caller's write and returns the number of replay rows deleted.

inline constexpr std::int64_t kReplayRetentionMs = 2592000000;       // 30 days
inline constexpr std::int64_t kReplayRetentionCadenceMs = 86400000;  // 24 hours
inline constexpr const char* kReplayRetentionSettingKey = "replay_retention_last_cleanup_ms";
// Replays of words older than 30 days, at most once a day.
std::int64_t pruneKeystrokeReplayIfDue(std::int64_t nowMs, Connection& connection);
std::int64_t deleteKeystrokeReplayBefore(std::int64_t cutoffMs, Connection& connection);
std::int64_t deleteAllKeystrokeReplay(Connection& connection);

}  // namespace tarnwick::keystroke_replay_retention
