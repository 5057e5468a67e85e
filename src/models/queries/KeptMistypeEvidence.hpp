#pragma once

// The corrected words behind a source's mistype evidence as last read, kept
// in the encrypted database with the revision and window they were read at:
// while no corrected word of the window was stored, rewritten or removed
// since, a launch's load matches its targets against them, for that window
// or a later one (a new day's), without reading the fortnight's words again.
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
    mistype_evidence_queries::MistypeEvidenceRevision revision;
    mistype_evidence_queries::MistypeRows rows;
};

std::string key(const std::string& inputSourceID);

// The pairs of `targets` in `revision`'s window, from the rows kept at its
// value for a window that starts no later; none otherwise, or when the
// record is damaged or of another build.
std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUp(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets,
    const mistype_evidence_queries::MistypeEvidenceRevision& revision);

// The pairs of `targets` in the rows last kept, at whatever revision and
// window (for a display the next load replaces); none when nothing is kept.
std::optional<mistype_evidence_queries::MistypePairsByTarget> lookUpAnyRevision(
    Connection& db, const std::string& inputSourceID,
    const std::vector<mistype_evidence_queries::MistypeEvidenceTarget>& targets);

// Keeps `entry` in place of the source's last one. In the caller's write.
void keep(Connection& db, const std::string& inputSourceID, const Entry& entry);

}  // namespace tarnwick::kept_mistype_evidence
