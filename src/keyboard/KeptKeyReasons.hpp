#pragma once

// The per-key reasons of an input source as last computed, kept in the
// encrypted database with the change counts they were computed at: a launch
// with nothing typed since shows them without reading the history again.
#include <cstdint>
#include <optional>
#include <string>

#include "vocabulary/KeyDiagnosisReason.hpp"

namespace tarnwick {

class Connection;

namespace kept_key_reasons {

inline constexpr const char* kKeyPrefix = "keyboard_kept_key_reasons_v1_";

// What the reasons are computed from, as counts that move with any change:
// the newest row of each table they read, the revision of days rewritten in
// place, the error kinds' backfill, the repair sweep's backlog of corrected
// words to classify and the local day of `nowMs` (the words they read are
// those of the last 30 days).
std::string changeToken(Connection& db, std::int64_t nowMs);
// The kept reasons of the source when they were kept at `token`; none otherwise.
std::optional<KeyDiagnosisEngine::KeyReasons> load(Connection& db, const std::string& inputSourceId,
                                                   const std::string& token);
// Inside the caller's write.
void save(Connection& db, const std::string& inputSourceId, const std::string& token,
          const KeyDiagnosisEngine::KeyReasons& reasons);

std::string encode(const std::string& token, const KeyDiagnosisEngine::KeyReasons& reasons);
// None when `text` is not a record of `token`.
std::optional<KeyDiagnosisEngine::KeyReasons> decode(const std::string& text, const std::string& token);

}  // namespace kept_key_reasons
}  // namespace tarnwick
