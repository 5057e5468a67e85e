#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick::mistype_evidence_queries {

// The mistype evidence's values: the targets asked about, the pairs found
// for them, and the keys of the loads and cache its manager keeps.

struct MistypeEvidenceTarget {
    enum class Kind { key, bigram, trigram, word };
    std::string id;
    Kind kind = Kind::key;
    std::string value;
    auto operator<=>(const MistypeEvidenceTarget&) const = default;
};

struct MistypePair {
    std::string mistyped;
    std::string corrected;
    auto operator<=>(const MistypePair&) const = default;
};
struct MistypeEvidenceRevision {
    std::int64_t value = 0;
    std::int64_t windowStartMs = 0;
    auto operator<=>(const MistypeEvidenceRevision&) const = default;
};
struct MistypeEvidenceCacheKey {
    std::string inputSourceID;
    std::vector<MistypeEvidenceTarget> targets;  // order matters
    auto operator<=>(const MistypeEvidenceCacheKey&) const = default;
};
struct MistypeEvidenceLoadKey {
    MistypeEvidenceCacheKey cacheKey;
    MistypeEvidenceRevision revision;
    auto operator<=>(const MistypeEvidenceLoadKey&) const = default;
};
using MistypePairsByTarget = std::map<std::string, std::vector<MistypePair>>;
// A corrected word of the window that shows a mistype somewhere: what any
// set of targets is matched against.
struct MistypeRow {
    std::int64_t timestamp = 0;
    std::string first;
    std::string final;
    std::vector<std::int64_t> positions;  // not empty
    auto operator<=>(const MistypeRow&) const = default;
};
using MistypeRows = std::vector<MistypeRow>;  // newest first
struct MistypeEvidenceCacheEntry {
    MistypeEvidenceRevision revision;
    MistypePairsByTarget pairsByTargetID;
    // The rows read from the words and not yet kept for the next launch (the
    // writer was busy); none once kept or when read from the kept copy.
    std::shared_ptr<const MistypeRows> unkeptRows;
};

}  // namespace tarnwick::mistype_evidence_queries
