#include "diagnosis/RolloverEvidenceInPages.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "diagnostics/CaughtError.hpp"
#include "models/RolloverEvidencePages.hpp"
#include "models/queries/RolloverEvidencePagesQueries.hpp"

namespace tarnwick::DiagnosisEngine {
namespace {

using rollover_evidence_pages::kPageIdBits;

struct ReadPage {
    std::int64_t page;
    std::optional<std::int64_t> revision;
    RolloverEvidence counts;
};

}  // namespace

RolloverEvidence loadRolloverEvidenceInPages(const KeyDiagnosisEngine::PageAccess& read,
                                             const KeyDiagnosisEngine::PageAccess& write, std::size_t pagesPerCall) {
    RolloverEvidence evidence;
    std::optional<std::pair<std::int64_t, std::int64_t>> ids;  // the first and last word id
    std::set<std::int64_t> stored;
    read([&](Connection& db) {
        ids = rollover_evidence_pages_queries::wordEventIdRange(db);
        if (!ids) return;
        stored = rollover_evidence_pages_queries::storedPages(db);
        rollover_evidence_pages_queries::forEachStoredPairTotal(
            db, [&](const rollover_evidence_pages_queries::PairTranspositions& total) {
                evidence[{std::string(total.fromChar), std::string(total.toChar), std::string(total.inputSourceId)}] +=
                    total.count;
            });
    });
    if (!ids) return evidence;

    std::vector<std::int64_t> missing;
    for (std::int64_t page = ids->first >> kPageIdBits; page <= ids->second >> kPageIdBits; ++page)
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
        for (const std::int64_t page : missing) rollover_evidence_pages_queries::insertPendingPage(db, page);
    });
    const std::size_t perCall = std::max<std::size_t>(1, pagesPerCall);
    for (std::size_t first = 0; first < missing.size(); first += perCall) {
        std::vector<ReadPage> group;
        for (std::size_t i = first; i < std::min(missing.size(), first + perCall); ++i) group.push_back({missing[i], {}, {}});
        read([&](Connection& db) {
            for (auto& page : group) {
                page.revision = rollover_evidence_pages_queries::pageRevision(db, page.page);
                addRolloverEvidence(db, (page.page << kPageIdBits) - 1, ((page.page + 1) << kPageIdBits) - 1,
                                    page.counts);
            }
        });
        for (const auto& page : group)
            for (const auto& [key, count] : page.counts) evidence[key] += count;
        // Stored only if no word of the page changed since the read.
        tryWrite([&](Connection& db) {
            for (const auto& page : group) {
                if (!page.revision || rollover_evidence_pages_queries::pageRevision(db, page.page) != page.revision)
                    continue;
                rollover_evidence_pages_queries::clearPageTotals(db, page.page);
                for (const auto& [key, count] : page.counts)
                    rollover_evidence_pages_queries::insertPageTotal(db, page.page, key.from, key.to, key.inputSourceID,
                                                                     count);
                rollover_evidence_pages_queries::markPageStored(db, page.page);
            }
        });
    }
    return evidence;
}

}  // namespace tarnwick::DiagnosisEngine
