#include "models/queries/KeptMistypeEvidence.hpp"

#include <nlohmann/json.hpp>

#include "diagnostics/CaughtError.hpp"
#include "models/db/Connection.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "models/records/SettingsRecords.hpp"
#include "shared/BuildInfo.hpp"

namespace tarnwick::kept_mistype_evidence {

using json = nlohmann::json;
using mistype_evidence_queries::MistypeEvidenceTarget;
using mistype_evidence_queries::MistypePair;

namespace {

json encodeEntry(const Entry& entry) {
    json targets = json::array();
    for (const auto& target : entry.targets)
        targets.push_back({target.id, mistype_evidence_queries::rawValueOfMistypeKind(target.kind), target.value});
    json pairs = json::object();
    for (const auto& [id, found] : entry.pairs) {
        json list = json::array();
        for (const auto& pair : found) list.push_back({pair.mistyped, pair.corrected});
        pairs[id] = std::move(list);
    }
    return {{"revision", entry.revision.value},
            {"windowStartMs", entry.revision.windowStartMs},
            {"targets", std::move(targets)},
            {"pairs", std::move(pairs)}};
}

Entry decodeEntry(const json& item) {
    Entry entry;
    entry.revision.value = item.at("revision").get<std::int64_t>();
    entry.revision.windowStartMs = item.at("windowStartMs").get<std::int64_t>();
    for (const auto& target : item.at("targets")) {
        const auto kind = mistype_evidence_queries::mistypeEvidenceTargetKind(target.at(1).get<std::string>());
        if (!kind) throw std::runtime_error("unknown mistype target kind");
        entry.targets.push_back({target.at(0).get<std::string>(), *kind, target.at(2).get<std::string>()});
    }
    for (const auto& [id, list] : item.at("pairs").items()) {
        auto& found = entry.pairs[id];
        for (const auto& pair : list) found.push_back({pair.at(0).get<std::string>(), pair.at(1).get<std::string>()});
    }
    return entry;
}

// The entries this build kept for the source; none of another build or a damaged record.
std::vector<Entry> entriesOf(Connection& db, const std::string& inputSourceID) {
    const auto text = fetchSettingValue(db, key(inputSourceID));
    if (!text) return {};
    try {
        const auto parsed = json::parse(*text);
        if (parsed.at("build").get<std::string>() != build::kApplicationVersion) return {};
        std::vector<Entry> entries;
        for (const auto& item : parsed.at("entries")) entries.push_back(decodeEntry(item));
        return entries;
    } catch (const std::exception& error) {
        logCaughtError("kept_mistype_evidence.decode", error);
        return {};  // read again and kept anew
    }
}

}  // namespace

std::string key(const std::string& inputSourceID) { return std::string(kKeyPrefix) + inputSourceID; }

std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUp(
    Connection& db, const std::string& inputSourceID, const std::vector<MistypeEvidenceTarget>& targets,
    const mistype_evidence_queries::MistypeEvidenceRevision& revision) {
    for (auto& entry : entriesOf(db, inputSourceID)) {
        if (entry.revision == revision && entry.targets == targets) return std::move(entry.pairs);
    }
    return std::nullopt;
}

std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUpAnyRevision(
    Connection& db, const std::string& inputSourceID, const std::vector<MistypeEvidenceTarget>& targets) {
    for (auto& entry : entriesOf(db, inputSourceID)) {
        if (entry.targets == targets) return std::move(entry.pairs);
    }
    return std::nullopt;
}

void keep(Connection& db, const std::string& inputSourceID, const Entry& entry) {
    json entries = json::array({encodeEntry(entry)});
    for (const auto& other : entriesOf(db, inputSourceID)) {
        if (entries.size() >= kEntries) break;
        if (other.revision == entry.revision && other.targets != entry.targets) entries.push_back(encodeEntry(other));
    }
    saveSettingValue(db, key(inputSourceID),
                     json{{"build", build::kApplicationVersion}, {"entries", std::move(entries)}}.dump());
}

}  // namespace tarnwick::kept_mistype_evidence
