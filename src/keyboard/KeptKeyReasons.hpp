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
// The older words' part of a token that did not count them: it matches no token.
inline constexpr const char* kOlderUncounted = "?";

// What the reasons are computed from, as counts that move with any change, in
// two parts. The month's: the newest row of each table they read, the
// revision of days rewritten in place, the error kinds' backfill, the repair
// sweep's backlog of corrected words from local midnight 31 days before
// `nowMs` on (the words they read are those of the last 30 days) and the
// local day of `nowMs`. The older words': the sweep's whole backlog. Joined
// by '|'.
std::string changeToken(Connection& db, std::int64_t nowMs);

// The month's words decided reasons were diagnosed from, so that a later day
// with nothing typed or changed finds them current while those words are
// still the newest of the span it reads: where they begin (the oldest one's
// time, or the span's start when none were read), the month's counts but the
// backlog and the day, the backlog from there on, and when they were kept
// (an earlier time, the clock set back, reads a span that starts earlier).
struct KeptWords {
    std::int64_t fromMs = 0;
    bool anyRead = false;
    std::string marks;
    std::int64_t backlog = 0;
    std::int64_t keptAtMs = 0;
};

struct Record {
    std::string token;
    // The older words' classification could no longer change the reasons
    // (`KeyDiagnosisEngine::Diagnosis`): the month's part of the token decides.
    bool swapsDecided = false;
    KeyDiagnosisEngine::KeyReasons reasons;
    std::optional<KeptWords> words = std::nullopt;
};

struct Lookup {
    std::optional<KeyDiagnosisEngine::KeyReasons> kept;
    // The token now; empty when the kept reasons were found current without it.
    std::string token;
};
// The kept reasons of the source when they are current at `nowMs`, or when
// they are decided and their words (`KeptWords`) are still what the span
// before `nowMs` reads, on a later day too. The whole
// backlog, a count over every unclassified word, is read only when the kept
// reasons are undecided or none are kept; after decided ones the token's
// older part is `kOlderUncounted`.
Lookup lookUp(Connection& db, const std::string& inputSourceId, std::int64_t nowMs);
// The words of decided reasons diagnosed at `token` from `fromMs` on, read in
// the write that keeps them; none where the month's counts moved since the
// token was read (the diagnosis may not have seen the move).
std::optional<KeptWords> keptWords(Connection& db, const std::string& token, std::int64_t fromMs, bool anyRead,
                                   std::int64_t nowMs);
// Inside the caller's write.
void save(Connection& db, const std::string& inputSourceId, const Record& record);

std::string encode(const Record& record);
// None when `text` is not a whole record.
std::optional<Record> decode(const std::string& text);

}  // namespace kept_key_reasons
}  // namespace tarnwick
