#include "models/queries/KeptMistypeEvidence.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/db/Connection.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/BuildInfo.hpp"

namespace tarnwick::kept_mistype_evidence {

using json = nlohmann::json;
using mistype_evidence_queries::MistypeRow;

namespace {

// The record's layout: a record of another (the pairs of fixed targets) is read again.
constexpr int kFormat = 2;

// The entry this build kept for the source; none of another build or a damaged record.
std::optional<Entry> entryOf(Connection& db, const std::string& inputSourceID) {
    const auto text = fetchSettingValue(db, key(inputSourceID));
    if (!text) return std::nullopt;
    try {
        const auto parsed = json::parse(*text);
        if (parsed.at("build").get<std::string>() != build::kApplicationVersion) return std::nullopt;
        if (!parsed.contains("format") || parsed.at("format").get<int>() != kFormat) return std::nullopt;
        Entry entry;
        entry.revision.value = parsed.at("revision").get<std::int64_t>();
        entry.revision.windowStartMs = parsed.at("windowStartMs").get<std::int64_t>();
        for (const auto& item : parsed.at("rows")) {
            MistypeRow row{item.at(0).get<std::int64_t>(), item.at(1).get<std::string>(),
                           item.at(2).get<std::string>(), item.at(3).get<std::vector<std::int64_t>>()};
            if (row.positions.empty()) throw std::runtime_error("a kept mistype row without positions");
            entry.rows.push_back(std::move(row));
        }
        return entry;
    } catch (const std::exception& error) {
        logCaughtError("kept_mistype_evidence.decode", error);
        return std::nullopt;  // read again and kept anew
    }
}

}  // namespace

std::string key(const std::string& inputSourceID) { return std::string(kKeyPrefix) + inputSourceID; }

std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUp(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
    const mistype_evidence_queries::MistypeEvidenceRevision& revision) {
    const auto entry = entryOf(db, inputSourceID);
    // The revision counts every change to a corrected word of the window:
    // at the same value, a later window holds the same words less its oldest.
    if (!entry || entry->revision.value != revision.value || entry->revision.windowStartMs > revision.windowStartMs) {
        return std::nullopt;
    }
    return mistype_evidence_queries::pairsOfRows(targets, entry->rows, revision.windowStartMs);
}

std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUpAnyRevision(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets) {
    const auto entry = entryOf(db, inputSourceID);
    if (!entry) return std::nullopt;
    return mistype_evidence_queries::pairsOfRows(targets, entry->rows, entry->revision.windowStartMs);
}

void keep(Connection& db, const std::string& inputSourceID, const Entry& entry) {
    json rows = json::array();
    for (const auto& row : entry.rows) rows.push_back({row.timestamp, row.first, row.final, row.positions});
    saveSettingValue(db, key(inputSourceID),
                     json{{"build", build::kApplicationVersion},
                          {"format", kFormat},
                          {"revision", entry.revision.value},
                          {"windowStartMs", entry.revision.windowStartMs},
                          {"rows", std::move(rows)}}
                         .dump());
}

}  // namespace tarnwick::kept_mistype_evidence
