#pragma once

// The per-key error kinds of the words typed before key_stats_v2 counted them,
// kept per input source and page of their time so that a diagnosis reads the
// stored totals instead of those words:
//  - `key_error_type_pages`: one row per page a diagnosis computed, covering
//    the words of times [page * kPageMs, min((page + 1) * kPageMs, cutoff)),
//    `cutoff` being the counters' start it was computed for; `stored` says its
//    totals are current, `revision` is raised with it cleared;
//  - `key_error_type_page_totals`: the page's counts per key and error kind.
// Triggers on word_events clear `stored` and raise `revision` of the page of a
// word inserted, deleted, or changed in a column the counts read, so a
// computation that read a page before such a change does not store it. A
// migration that rebuilds word_events creates the triggers again.
#include <cstdint>

namespace tarnwick::key_error_type_pages {

inline constexpr std::int64_t kPageMs = 7LL * 86'400'000;

}  // namespace tarnwick::key_error_type_pages
