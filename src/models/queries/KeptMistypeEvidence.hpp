#pragma once

// The mistype evidence of a source as last read, kept in the encrypted
// database with the revision and window it was read at: the first load of a
// launch after nothing of the window changed is the kept one, without reading
// the fortnight's corrected words again.
#include <optional>
#include <string>
#include <vector>

#include "models/queries/MistypeEvidenceTypes.hpp"

namespace tarnwick {
class Connection;
}

namespace tarnwick::kept_mistype_evidence {

inline constexpr const char* kKeyPrefix = "mistype_evidence_kept_v1_";

struct Entry {
    std::vector<mistype_evidence_queries::MistypeEvidenceTarget> targets;
    mistype_evidence_queries::MistypeEvidenceRevision revision;
    mistype_evidence_queries::MistypePairsByTarget pairs;
};

std::string key(const std::string& inputSourceID);

// The pairs kept for exactly `targets` at `revision` (its value and window)
// by this build; none otherwise, or when the record is damaged.
std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUp(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
    const mistype_evidence_queries::MistypeEvidenceRevision& revision);

// The pairs last kept for exactly `targets`, at whatever revision and window
// (for a display the next load replaces); none when nothing was kept for them.
std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUpAnyRevision(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets);

// Keeps `entry` first, beside the source's other entries of its revision
// (a launch asks for a few sets of targets); at most `kEntries`. In the
// caller's write.
inline constexpr std::size_t kEntries = 4;
void keep(Connection& db, const std::string& inputSourceID, const Entry& entry);

}  // namespace tarnwick::kept_mistype_evidence
