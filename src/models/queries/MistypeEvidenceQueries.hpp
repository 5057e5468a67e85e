#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "models/queries/MistypeEvidenceTypes.hpp"

namespace tarnwick {
class Connection;
class DatabaseManager;
}

namespace tarnwick::mistype_evidence_queries {

// The mistype evidence: recent corrected words that show a key, key pair,
// trigram or word mistyped. Its manager keeps the loads and their cache
// (`DatabaseManager::loadMistypeEvidence`); these are the reads behind them.

// A kind's stored raw value ("key", "bigram", "trigram", "word"), and the kind of one; none for any other.
std::string_view rawValueOfMistypeKind(MistypeEvidenceTarget::Kind kind);
std::optional<MistypeEvidenceTarget::Kind> mistypeEvidenceTargetKind(std::string_view rawValue);

inline constexpr std::size_t kMistypeEvidenceCacheLimit = 16;
// Whether the pairs last kept for the same targets will do, whatever their
// window: for a display the next load replaces (a launch's cached focus).
enum class MistypeEvidenceAge { current, lastKept };
// Recent corrected words of the source that show each target mistyped,
// newest first; cached by `manager` until the source's revision or the
// window changes.
MistypePairsByTarget fetchMistypeEvidence(DatabaseManager& manager, std::vector<MistypeEvidenceTarget> targets,
                                          const std::string& inputSourceID,
                                          MistypeEvidenceAge age = MistypeEvidenceAge::current);
// The start of the local day 14 days before `nowMs`.
std::int64_t mistypeEvidenceWindowStart(std::int64_t nowMs);
MistypeEvidenceRevision fetchMistypeEvidenceRevision(Connection& db, const std::string& inputSourceID,
                                                     std::int64_t windowStartMs);
// The scan behind a load: sorted targets, one source, the window of `requestTimeMs`.
MistypePairsByTarget collectMistypePairs(Connection& db, const std::vector<MistypeEvidenceTarget>& targets,
                                         const std::string& inputSourceID, std::int64_t requestTimeMs,
                                         std::stop_token stop = {});
MistypePairsByTarget collectMistypePairsSince(Connection& db, const std::vector<MistypeEvidenceTarget>& targets,
                                              const std::string& inputSourceID, std::int64_t windowStartMs,
                                              std::stop_token stop = {});
// The scan's two steps: the source's corrected words since `windowStartMs`
// that show a mistype, and the pairs that those from `windowStartMs` on give
// `targets` (any rows: a later window of them gives what a scan of it would).
MistypeRows readMistypeRows(Connection& db, const std::string& inputSourceID, std::int64_t windowStartMs,
                            std::stop_token stop = {});
MistypePairsByTarget pairsOfRows(const std::vector<MistypeEvidenceTarget>& targets, const MistypeRows& rows,
                                 std::int64_t windowStartMs);
// NFC and lower case; keys and key pairs also lose their diacritics.
std::string normalizeMistypeText(std::string_view text, bool foldDiacritics);
// Stored error positions (non-negative); none when the column is absent or empty.
std::optional<std::vector<std::int64_t>> decodeMistypeErrorPositions(const std::optional<std::string>& json);
// Positions of a corrected word whose error_positions column is empty,
// from its stored first attempt, final word and error_types column.
using MistypePositionDeriver = std::function<std::vector<std::int64_t>(
    const std::string& firstAttempt, const std::string& finalWord, const std::optional<std::string>& errorTypesJSON)>;
// Installed by the word classification; without one such a row is skipped.
void setMistypePositionDeriver(MistypePositionDeriver deriver);

}  // namespace tarnwick::mistype_evidence_queries
