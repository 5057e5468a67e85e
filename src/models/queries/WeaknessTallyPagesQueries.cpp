#include "models/queries/WeaknessTallyPagesQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::weakness_tally_pages_queries {

std::int64_t lastWordEventId(Connection& db) {
    return db.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0);
}

void forEachStoredDay(Connection& db, const std::string& inputSourceId, std::int64_t firstDayMs, std::int64_t lastDayMs,
                      const std::string& zone, std::int64_t format,
                      const std::function<void(std::int64_t dayStartMs, std::int64_t generation)>& visit) {
    auto marks = db.prepare(
        "SELECT day_start_ms, generation FROM weakness_tally_days\n"
        "WHERE input_source_id = ? AND day_start_ms >= ? AND day_start_ms <= ? AND zone = ? AND format = ?");
    marks.bindAll(inputSourceId, firstDayMs, lastDayMs, zone, format);
    while (marks.step()) visit(marks.columnInt64(0), marks.columnInt64(1));
}

StoredDayTallies::StoredDayTallies(Connection& db)
    : statement_(db.prepare(
          "SELECT tally FROM weakness_tally_days WHERE input_source_id = ? AND day_start_ms = ? AND generation = ?")) {}

std::optional<Blob> StoredDayTallies::tally(const std::string& inputSourceId, std::int64_t dayStartMs,
                                            std::int64_t generation) {
    statement_.reset();
    statement_.bindAll(inputSourceId, dayStartMs, generation);
    if (!statement_.step()) return std::nullopt;
    return statement_.columnBlob(0);
}

DayTallyWrites::DayTallyWrites(Connection& db)
    : laterWords_(db.prepare("SELECT COUNT(*) FROM word_events WHERE id > ? AND +timestamp >= ? AND +timestamp < ?")),
      insert_(
          db.prepare("INSERT OR REPLACE INTO weakness_tally_days\n"
                     "  (input_source_id, day_start_ms, generation, zone, format, tally) VALUES (?, ?, ?, ?, ?, ?)")) {}

bool DayTallyWrites::wordsStoredSince(std::int64_t lastId, std::int64_t fromMs, std::int64_t beforeMs) {
    laterWords_.reset();
    laterWords_.bindAll(lastId, fromMs, beforeMs);
    return !laterWords_.step() || laterWords_.columnInt64(0) != 0;
}

void DayTallyWrites::store(const std::string& inputSourceId, std::int64_t dayStartMs, std::int64_t generation,
                           const std::string& zone, std::int64_t format, const Blob& tally) {
    insert_.reset();
    insert_.bindAll(inputSourceId, dayStartMs, generation, zone, format, tally);
    insert_.run();
}

}  // namespace tarnwick::weakness_tally_pages_queries
