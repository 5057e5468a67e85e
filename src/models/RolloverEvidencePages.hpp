#pragma once

// The rollover evidence (transpositions per key pair, from every passive word
// with errors) kept per page of word event ids, so that a mastery run reads
// the stored totals instead of the whole history:
//  - `rollover_evidence_pages`: one row per page a run computed, covering the
//    words with ids [page << kPageIdBits, (page + 1) << kPageIdBits); `stored`
//    says its totals are current, `revision` is raised with it cleared;
//  - `rollover_evidence_page_totals`: the page's transpositions per key pair
//    and input source.
// Triggers on word_events clear `stored` and raise `revision` of the page of a
// word with a transposition inserted, deleted, or changed in a column the
// evidence reads, so a run that read a page before such a change does not
// store it. A migration that rebuilds word_events creates the triggers again.
#include <cstdint>

namespace tarnwick::rollover_evidence_pages {

// 16,384 ids: a few days of heavy typing, one short read.
inline constexpr int kPageIdBits = 14;

}  // namespace tarnwick::rollover_evidence_pages
