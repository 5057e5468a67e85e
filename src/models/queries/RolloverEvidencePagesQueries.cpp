#include "models/queries/RolloverEvidencePagesQueries.hpp"

#include "models/db/Connection.hpp"

namespace tarnwick::rollover_evidence_pages_queries {

std::optional<std::pair<std::int64_t, std::int64_t>> wordEventIdRange(Connection& db) {
    // Apart: each alone is one step down the table's tree, both in one
    // statement a scan of it.
    const auto firstId =
        db.fetchOne<std::optional<std::int64_t>>("SELECT MIN(id) FROM word_events").value_or(std::nullopt);
    const auto lastId =
        db.fetchOne<std::optional<std::int64_t>>("SELECT MAX(id) FROM word_events").value_or(std::nullopt);
    if (!firstId || !lastId) return std::nullopt;
    return std::pair{*firstId, *lastId};
}

std::set<std::int64_t> storedPages(Connection& db) {
    std::set<std::int64_t> stored;
    auto pages = db.prepare("SELECT page FROM rollover_evidence_pages WHERE stored = 1");
    while (pages.step()) stored.insert(pages.columnInt64(0));
    return stored;
}

void forEachStoredPairTotal(Connection& db, const std::function<void(const PairTranspositions&)>& visit) {
    auto totals = db.prepare(
        "SELECT t.from_char, t.to_char, t.input_source_id, SUM(t.count) FROM rollover_evidence_page_totals t\n"
        "JOIN rollover_evidence_pages p ON p.page = t.page WHERE p.stored = 1 GROUP BY 1, 2, 3");
    while (totals.step())
        visit({totals.columnTextView(0), totals.columnTextView(1), totals.columnTextView(2), totals.columnInt64(3)});
}

std::optional<std::int64_t> pageRevision(Connection& db, std::int64_t page) {
    return db.fetchOne<std::int64_t>("SELECT revision FROM rollover_evidence_pages WHERE page = ?", page);
}

void insertPendingPage(Connection& db, std::int64_t page) {
    db.run(
        "INSERT INTO rollover_evidence_pages (page, revision, stored) VALUES (?, 0, 0)\n"
        "ON CONFLICT (page) DO NOTHING",
        page);
}

void clearPageTotals(Connection& db, std::int64_t page) {
    db.run("DELETE FROM rollover_evidence_page_totals WHERE page = ?", page);
}

void insertPageTotal(Connection& db, std::int64_t page, const std::string& fromChar, const std::string& toChar,
                     const std::string& inputSourceId, std::int64_t count) {
    db.run(
        "INSERT INTO rollover_evidence_page_totals (page, from_char, to_char, input_source_id, "
        "count)\nVALUES (?, ?, ?, ?, ?)",
        page, fromChar, toChar, inputSourceId, count);
}

void markPageStored(Connection& db, std::int64_t page) {
    db.run("UPDATE rollover_evidence_pages SET stored = 1 WHERE page = ?", page);
}

}  // namespace tarnwick::rollover_evidence_pages_queries
