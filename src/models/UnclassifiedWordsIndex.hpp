#pragma once

namespace tarnwick::unclassified_words_index {

// A partial index of the corrected passive words without a classification
// stamp: the few the pipeline has not stamped (all of them on a history from
// before it). The classification sweep builds it on its first run, not a
// migration, since a pass over every word would hold up the first start
// after an update; a database may therefore hold it or not.
inline constexpr const char* kName = "idx_word_events_unclassified_corrected";
inline constexpr const char* kCreate =
    "CREATE INDEX IF NOT EXISTS idx_word_events_unclassified_corrected\n"
    "ON word_events(classification_quarantined_at_ms, timestamp, id)\n"
    "WHERE event_source = 'passive' AND was_corrected = 1 AND classified_at_ms IS NULL";

}  // namespace tarnwick::unclassified_words_index
