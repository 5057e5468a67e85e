#pragma once

// The weakness tally of each whole UTC day of a source's words, kept so that a
// diagnosis after a launch reads a month of small rows instead of the month's
// words: `weakness_tally_days` holds one row per day a diagnosis read, its
// tally encoded (`diagnosis/WeaknessTallyBytes.hpp`) under the local zone its
// days were counted in. Triggers on word_events delete the day's row when a
// word of that day is inserted, deleted, or changed in a column the tally
// reads, so a stored row is always the tally of the day's words; a row is
// only stored when no such change came after the read it was computed from.
// A migration that rebuilds word_events creates the triggers again.
#include <cstdint>

namespace tarnwick::weakness_tally_days {

inline constexpr std::int64_t kDayMs = 86'400'000;

}  // namespace tarnwick::weakness_tally_days
