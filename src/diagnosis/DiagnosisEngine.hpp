#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tarnwick {

class Connection;

struct WordEvent;

// Keeps the stored motor pathology columns up to date. Every operation runs
// on the caller's connection inside the caller's write transaction, starts
// no transaction of its own and throws the error of any failing statement.
namespace DiagnosisEngine {

inline constexpr std::int64_t kMotorClassifierVersion = 1;
// Identifies the rule set in motor_classifier_version_state; never compared.
inline constexpr std::string_view kMotorClassifierSnapshotHash =
    "3b0c5e1f7a9d24c86e1b0f5a7c3d9e2b4f6a8c0d1e3f5a7b9c1d3e5f7a9b1c3d";

// The key of the rollover evidence: an ordered pair of lower-case characters
// of one input source.
struct BigramClassificationKey {
    std::string from;
    std::string to;
    std::string inputSourceID;
    bool operator==(const BigramClassificationKey&) const = default;
};
struct BigramClassificationKeyHash {
    std::size_t operator()(const BigramClassificationKey& key) const;
};
using RolloverEvidence = std::unordered_map<BigramClassificationKey, std::int64_t, BigramClassificationKeyHash>;

// Adds the word's runs of three lower-case ASCII letters or apostrophes to
// letter_trigrams, each counted as erroneous when an error position falls in it.
void recordWordTrigrams(const WordEvent& word, Connection& db);
// Classifies the letter_trigrams rows without a class; rows of input sources
// that resolve to no layout stay pending.
void classifyPendingTrigrams(Connection& db);
// Classifies the key pairs never classified, classified by an older version
// or unclassified, and records the run in motor_classifier_version_state.
// `evidence`, when given, stands in for the rollover evidence the sweep would
// otherwise read itself (a scan of every word with errors), so that a caller
// can read it before it takes the writer.
void classifyTransitions(Connection& db, std::int64_t nowMs, const RolloverEvidence* evidence = nullptr);
void classifyTransitions(Connection& db);
// Whether classifyTransitions has a key pair to classify (and so needs the evidence).
bool hasTransitionsToClassify(Connection& db);
// Re-examines the keys typed with modifiers against their plain keys.
void classifyShiftedKeys(Connection& db);
// Whether the rollover evidence can change the class of a pair to classify:
// only a pair that would be a rollover with every error a transposition can.
bool rolloverEvidenceMatters(Connection& db);
// Transposition errors per key pair in passive words outside the drill window.
RolloverEvidence loadRolloverEvidence(Connection& db);
// Adds the evidence of the words with afterId < id <= throughId, so that a
// caller can read the history in short reads.
void addRolloverEvidence(Connection& db, std::int64_t afterId, std::int64_t throughId, RolloverEvidence& evidence);

}  // namespace DiagnosisEngine
}  // namespace tarnwick
