#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "models/db/Statement.hpp"

// The kept weakness tallies of whole days (`models/WeaknessTallyDays.hpp`):
// the marks and bytes of the stored days, and their writes. Each runs on the
// connection it is given and throws the database's error unchanged; the
// writes need the writer.
namespace tarnwick::weakness_tally_pages_queries {

// The last word id; 0 without any word. Cached.
std::int64_t lastWordEventId(Connection& db);

// The start and generation of each of the source's days stored from
// `firstDayMs` to `lastDayMs` under `zone` and `format`. Prepared afresh.
void forEachStoredDay(Connection& db, const std::string& inputSourceId, std::int64_t firstDayMs, std::int64_t lastDayMs,
                      const std::string& zone, std::int64_t format,
                      const std::function<void(std::int64_t dayStartMs, std::int64_t generation)>& visit);

// The bytes of stored days, read through one statement prepared for the
// reader's life; used on the connection's thread while the connection lives.
class StoredDayTallies {
public:
    explicit StoredDayTallies(Connection& db);

    // The tally of the source's day stored at `generation`; none where that
    // row is gone.
    std::optional<Blob> tally(const std::string& inputSourceId, std::int64_t dayStartMs, std::int64_t generation);

private:
    Statement statement_;
};

// The writes of days' tallies, through two statements prepared for the
// writer's life; used on the connection's thread while the connection lives.
class DayTallyWrites {
public:
    explicit DayTallyWrites(Connection& db);

    // Whether words with ids after `lastId` fall in [fromMs, beforeMs), as
    // their timestamps say (no index on them); true where the count gives no row.
    bool wordsStoredSince(std::int64_t lastId, std::int64_t fromMs, std::int64_t beforeMs);
    // Stores the source's day, replacing any row of it.
    void store(const std::string& inputSourceId, std::int64_t dayStartMs, std::int64_t generation,
               const std::string& zone, std::int64_t format, const Blob& tally);

private:
    Statement laterWords_;
    Statement insert_;
};

}  // namespace tarnwick::weakness_tally_pages_queries
