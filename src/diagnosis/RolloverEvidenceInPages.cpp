#include "diagnosis/RolloverEvidenceInPages.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "diagnostics/CaughtError.hpp"
#include "models/RolloverEvidencePages.hpp"

namespace tarnwick::DiagnosisEngine {
namespace {

using rollover_evidence_pages::kPageIdBits;

std::optional<std::int64_t> pageRevision(Connection& db, std::int64_t page) {
    return db.fetchOne<std::int64_t>("SELECT revision FROM rollover_evidence_pages WHERE page = ?", page);
}

struct ReadPage {
    std::int64_t page;
    std::optional<std::int64_t> revision;
    RolloverEvidence counts;
};

}  // namespace

RolloverEvidence loadRolloverEvidenceInPages(const KeyDiagnosisEngine::PageAccess& read,
                                             const KeyDiagnosisEngine::PageAccess& write, std::size_t pagesPerCall) {
    RolloverEvidence evidence;
    std::optional<std::int64_t> firstId, lastId;
    std::set<std::int64_t> stored;
    read([&](Connection& db) {
        // Apart: each alone is one step down the table's tree, both in one
        // statement a scan of it.
        firstId = db.fetchOne<std::optional<std::int64_t>>("SELECT MIN(id) FROM word_events").value_or(std::nullopt);
        lastId = db.fetchOne<std::optional<std::int64_t>>("SELECT MAX(id) FROM word_events").value_or(std::nullopt);
        if (!firstId || !lastId) return;
        auto pages = db.prepare("SELECT page FROM rollover_evidence_pages WHERE stored = 1");
        while (pages.step()) stored.insert(pages.columnInt64(0));
        auto totals = db.prepare(
            "SELECT t.from_char, t.to_char, t.input_source_id, SUM(t.count) FROM rollover_evidence_page_totals t\n"
            "JOIN rollover_evidence_pages p ON p.page = t.page WHERE p.stored = 1 GROUP BY 1, 2, 3");
        while (totals.step())
            evidence[{totals.columnText(0), totals.columnText(1), totals.columnText(2)}] += totals.columnInt64(3);
    });
    if (!firstId || !lastId) return evidence;

    std::vector<std::int64_t> missing;
    for (std::int64_t page = *firstId >> kPageIdBits; page <= *lastId >> kPageIdBits; ++page)
        if (!stored.contains(page)) missing.push_back(page);
    if (missing.empty()) return evidence;

    // A failed write stores nothing: the pages are read again next time.
    const auto tryWrite = [&](const std::function<void(Connection&)>& operation) {
        try {
            write(operation);
        } catch (const std::exception& error) {
            logCaughtError("diagnosis_engine.rollover_evidence_pages_write", error);
        }
    };
    // The pages' rows first, so that a change to their words from the reads on
    // raises their revision.
    tryWrite([&](Connection& db) {
        for (const std::int64_t page : missing)
            db.run("INSERT INTO rollover_evidence_pages (page, revision, stored) VALUES (?, 0, 0)\n"
                   "ON CONFLICT (page) DO NOTHING",
                   page);
    });
    const std::size_t perCall = std::max<std::size_t>(1, pagesPerCall);
    for (std::size_t first = 0; first < missing.size(); first += perCall) {
        std::vector<ReadPage> group;
        for (std::size_t i = first; i < std::min(missing.size(), first + perCall); ++i) group.push_back({missing[i], {}, {}});
        read([&](Connection& db) {
            for (auto& page : group) {
                page.revision = pageRevision(db, page.page);
                addRolloverEvidence(db, (page.page << kPageIdBits) - 1, ((page.page + 1) << kPageIdBits) - 1,
                                    page.counts);
            }
        });
        for (const auto& page : group)
            for (const auto& [key, count] : page.counts) evidence[key] += count;
        // Stored only if no word of the page changed since the read.
        tryWrite([&](Connection& db) {
            for (const auto& page : group) {
                if (!page.revision || pageRevision(db, page.page) != page.revision) continue;
                db.run("DELETE FROM rollover_evidence_page_totals WHERE page = ?", page.page);
                for (const auto& [key, count] : page.counts)
                    db.run("INSERT INTO rollover_evidence_page_totals (page, from_char, to_char, input_source_id, "
                           "count)\nVALUES (?, ?, ?, ?, ?)",
                           page.page, key.from, key.to, key.inputSourceID, count);
                db.run("UPDATE rollover_evidence_pages SET stored = 1 WHERE page = ?", page.page);
            }
        });
    }
    return evidence;
}

}  // namespace tarnwick::DiagnosisEngine
