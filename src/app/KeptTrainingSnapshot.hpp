#pragma once

// The Training tab's last full load of a layout, kept in the encrypted
// database with the change counts it was computed at: a launch with nothing
// new since shows it without ranking the history again.
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "training/TrainingSnapshot.hpp"
#include "training/TrainingStore.hpp"

namespace tarnwick {

class Connection;
class DatabaseManager;

namespace kept_training_snapshot {

inline constexpr const char* kKeyPrefix = "training_kept_snapshot_v1_";
// A kept load older than this is loaded again: the review graces and the
// windows it counts move with the clock, not only with the day.
inline constexpr std::int64_t kMaxAgeMs = 3'600'000;

// What the load is computed from, as counts that move with any change: the
// newest row of each table it reads, the revision of days rewritten in
// place, the words of its month the repair sweep has yet to classify, what
// the mastery runs left in place (not when they ran), which open curriculum
// sessions are old enough to be planned again, the stage and the local day
// of `nowMs`. None while the error kinds' backfill is under way: it rewrites
// the month's words in place, and what is loaded meanwhile is not kept.
std::optional<std::string> changeToken(Connection& db, const TrainingStore::LoadContext& context,
                                       std::int64_t nowMs);
// The token to keep a load under that read `before`: `before` with the
// curriculum's sessions and steps as they are at `nowMs` (the load may have
// planned a session, and shows it). Anything else that moved since makes the
// next token differ, as it would from `before`.
std::string tokenAfterLoad(Connection& db, const std::string& before, std::int64_t nowMs);
// The snapshot kept for the layout at `token` within the last hour; none otherwise.
std::optional<TrainingSnapshot> load(Connection& db, const std::string& layoutID, const std::string& token,
                                     std::int64_t nowMs);
// Inside the caller's write.
void save(Connection& db, const std::string& token, const TrainingSnapshot& snapshot, std::int64_t nowMs);

// Every field of the snapshot but the drill nudge, which is judged anew at each load.
std::string encode(const std::string& token, const TrainingSnapshot& snapshot, std::int64_t keptAtMs);
// None when `text` is not a record of `token` kept within the hour before `nowMs`.
std::optional<TrainingSnapshot> decode(const std::string& text, const std::string& token, std::int64_t nowMs);

}  // namespace kept_training_snapshot

// The full load of the context (mastery brought up to date first): the kept
// one while nothing it is computed from changed since, else a new load, then
// kept. Blocks: worker threads only.
TrainingSnapshot keptOrLoadedTrainingSnapshot(DatabaseManager* db, const TrainingStore::LoadContext& context,
                                              std::stop_token stop, const std::function<void()>& recomputeMasteryIfDue);

}  // namespace tarnwick
