// v1 to v16: the base schema and its early alterations.
#include <algorithm>
#include <string>
#include <vector>

#include "models/migrations/MigrationBodies.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick::migration_bodies {

void v1(Connection& db) {
    db.execute(R"sql(
CREATE TABLE word_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp INTEGER NOT NULL,
    app_bundle_id TEXT,
    first_attempt TEXT NOT NULL,
    final_word TEXT NOT NULL,
    was_corrected INTEGER NOT NULL DEFAULT 0,
    error_positions TEXT,
    error_keys TEXT,
    intended_keys TEXT,
    duration_ms INTEGER
);
CREATE TABLE key_stats (
    key_char TEXT PRIMARY KEY NOT NULL,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    confidence_score REAL NOT NULL DEFAULT 0.0,
    avg_press_duration_ms REAL DEFAULT 0.0,
    last_updated INTEGER
);
CREATE TABLE letter_transitions (
    from_char TEXT NOT NULL,
    to_char TEXT NOT NULL,
    error_count INTEGER NOT NULL DEFAULT 0,
    total_count INTEGER NOT NULL DEFAULT 0,
    error_rate REAL NOT NULL DEFAULT 0.0,
    last_updated INTEGER,
    PRIMARY KEY (from_char, to_char)
);
CREATE TABLE finger_stats (
    finger_id INTEGER PRIMARY KEY,
    finger_name TEXT NOT NULL,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL NOT NULL DEFAULT 0.0,
    avg_speed_ms REAL DEFAULT 0.0,
    weakest_key TEXT
);
CREATE TABLE daily_stats (
    date TEXT PRIMARY KEY NOT NULL,
    total_words INTEGER NOT NULL DEFAULT 0,
    correct_words INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL NOT NULL DEFAULT 0.0,
    avg_wpm REAL DEFAULT 0.0,
    consistency_score REAL DEFAULT 0.0,
    longest_streak INTEGER DEFAULT 0,
    total_corrections INTEGER DEFAULT 0
);
CREATE TABLE app_stats (
    app_bundle_id TEXT PRIMARY KEY NOT NULL,
    app_name TEXT,
    total_words INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL NOT NULL DEFAULT 0.0,
    avg_wpm REAL DEFAULT 0.0
);
CREATE TABLE excluded_apps (
    app_bundle_id TEXT PRIMARY KEY NOT NULL,
    app_name TEXT,
    excluded_at INTEGER
);
CREATE TABLE drill_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp INTEGER NOT NULL,
    words_practiced INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL DEFAULT 0.0,
    focus_transitions TEXT,
    improvement_delta TEXT
);
CREATE TABLE drill_words (
    word TEXT PRIMARY KEY NOT NULL,
    source TEXT NOT NULL DEFAULT 'mistyped',
    times_practiced INTEGER NOT NULL DEFAULT 0,
    current_accuracy_pct REAL DEFAULT 0.0,
    weight INTEGER NOT NULL DEFAULT 90,
    status TEXT NOT NULL DEFAULT 'new',
    target_transitions TEXT
);
CREATE TABLE keystroke_replay (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word_event_id INTEGER NOT NULL REFERENCES word_events(id) ON DELETE CASCADE,
    keystroke_sequence TEXT NOT NULL,
    hesitation_points TEXT
);
CREATE TABLE error_patterns (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    word_event_id INTEGER NOT NULL REFERENCES word_events(id) ON DELETE CASCADE,
    error_type TEXT NOT NULL,
    first_attempt TEXT NOT NULL,
    final_word TEXT NOT NULL
);
CREATE TABLE word_length_stats (
    length_bucket TEXT PRIMARY KEY NOT NULL,
    total_words INTEGER NOT NULL DEFAULT 0,
    avg_ms_per_char REAL DEFAULT 0.0,
    accuracy_pct REAL DEFAULT 0.0,
    last_updated INTEGER
);
CREATE TABLE goals (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    type TEXT NOT NULL,
    target_value REAL NOT NULL,
    current_value REAL NOT NULL DEFAULT 0.0,
    is_achieved INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL,
    achieved_at INTEGER
);
CREATE TABLE weekly_reports (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    week_start_date TEXT NOT NULL,
    report_data TEXT NOT NULL,
    generated_at INTEGER NOT NULL
);
CREATE TABLE focus_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    start_time INTEGER NOT NULL,
    end_time INTEGER,
    total_words INTEGER NOT NULL DEFAULT 0,
    accuracy_pct REAL DEFAULT 0.0,
    avg_wpm REAL DEFAULT 0.0,
    consistency_score REAL DEFAULT 0.0
);
CREATE TABLE settings (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT NOT NULL
);
CREATE INDEX idx_word_events_timestamp ON word_events(timestamp);
CREATE INDEX idx_word_events_app_bundle_id ON word_events(app_bundle_id);
CREATE INDEX idx_keystroke_replay_word_event_id ON keystroke_replay(word_event_id);
CREATE INDEX idx_error_patterns_word_event_id ON error_patterns(word_event_id);
CREATE INDEX idx_error_patterns_error_type ON error_patterns(error_type);
)sql");
}

void v2(Connection& db) {
    db.execute(R"sql(
CREATE TABLE personal_bests (
    metric TEXT PRIMARY KEY NOT NULL,
    value REAL NOT NULL,
    achieved_at INTEGER
);
)sql");
}

void v3_lastErrorRate(Connection& db) {
    db.execute(R"sql(ALTER TABLE letter_transitions ADD COLUMN last_error_rate REAL)sql");
}

void v4_wordEventsIndex(Connection& db) {
    db.execute(R"sql(CREATE INDEX idx_word_events_final_word ON word_events(final_word))sql");
}

void v5_lastConfidenceScore(Connection& db) {
    db.execute(R"sql(ALTER TABLE key_stats ADD COLUMN last_confidence_score REAL)sql");
}

void v6_currentStreak(Connection& db) {
    db.execute(R"sql(ALTER TABLE daily_stats ADD COLUMN current_streak INTEGER DEFAULT 0)sql");
}

void v7_inputSource(Connection& db) {
    db.execute(R"sql(
ALTER TABLE word_events ADD COLUMN input_source_id TEXT;
ALTER TABLE key_stats ADD COLUMN keycode INTEGER;
ALTER TABLE key_stats ADD COLUMN input_source_id TEXT;
CREATE TABLE key_stats_daily (
    date TEXT NOT NULL,
    keycode INTEGER NOT NULL,
    input_source_id TEXT,
    total_presses INTEGER NOT NULL DEFAULT 0,
    correct_presses INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (date, keycode, input_source_id)
);
)sql");
}

void v8_wasCorrectedIndex(Connection& db) {
    db.execute(R"sql(CREATE INDEX idx_word_events_was_corrected ON word_events(was_corrected))sql");
}

void v9_excludedDomains(Connection& db) {
    db.execute(R"sql(
CREATE TABLE excluded_domains (
    domain TEXT PRIMARY KEY NOT NULL,
    added_at INTEGER
);
)sql");
}

void v10_keystrokeCounts(Connection& db) {
    db.execute(R"sql(
ALTER TABLE daily_stats ADD COLUMN total_keystrokes INTEGER DEFAULT 0;
ALTER TABLE daily_stats ADD COLUMN correction_keystrokes INTEGER DEFAULT 0;
ALTER TABLE daily_stats ADD COLUMN backspace_count INTEGER DEFAULT 0;
CREATE TABLE typing_bursts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    date TEXT NOT NULL,
    start_ts INTEGER NOT NULL,
    end_ts INTEGER NOT NULL,
    char_count INTEGER NOT NULL,
    wpm REAL NOT NULL
);
CREATE INDEX idx_typing_bursts_date ON typing_bursts(date);
)sql");
}

void v11_misspellingDetection(Connection& db) {
    db.execute(R"sql(
ALTER TABLE word_events ADD COLUMN was_misspelled INTEGER DEFAULT 0;
ALTER TABLE daily_stats ADD COLUMN misspelled_words INTEGER DEFAULT 0;
CREATE TABLE learned_words (
    word TEXT PRIMARY KEY NOT NULL,
    first_seen_date TEXT NOT NULL,
    occurrence_count INTEGER NOT NULL DEFAULT 0,
    distinct_days INTEGER NOT NULL DEFAULT 0,
    learned_at INTEGER,
    manually_added INTEGER NOT NULL DEFAULT 0
);
)sql");
}

void v12_keyStatsDailyIndex(Connection& db) {
    db.execute(R"sql(CREATE INDEX idx_key_stats_daily_keycode_date ON key_stats_daily(keycode, date))sql");
}

void v13_drillSessionsOverhaul(Connection& db) {
    db.execute(R"sql(
DROP TABLE drill_sessions;
CREATE TABLE drill_sessions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    timestamp INTEGER NOT NULL,
    drill_type TEXT NOT NULL,
    targets TEXT NOT NULL,
    duration_ms INTEGER NOT NULL,
    total_words INTEGER NOT NULL,
    correct_words INTEGER NOT NULL,
    accuracy_pct REAL NOT NULL,
    wpm REAL NOT NULL,
    baseline_accuracy REAL NOT NULL,
    improvement_pct REAL NOT NULL,
    phase_transition_word INTEGER
);
)sql");
}

namespace {

constexpr std::size_t kRealWordChunkSize = 500;

// The distinct stored spellings whose lower-case form the word set holds, in
// the order the database returns them.
std::vector<std::string> realWordSpellings(Connection& db, const AppMigrations::WordSet& words) {
    std::vector<std::string> kept;
    for (auto& word : db.fetchColumn<std::string>(R"sql(SELECT DISTINCT final_word FROM word_events)sql")) {
        if (words.count(text::lowercased(word))) kept.push_back(std::move(word));
    }
    return kept;
}

void flagRealWords(Connection& db, const std::vector<std::string>& spellings) {
    for (std::size_t start = 0; start < spellings.size(); start += kRealWordChunkSize) {
        const std::size_t end = std::min(start + kRealWordChunkSize, spellings.size());
        std::string sql = R"sql(UPDATE word_events SET is_real_word = 1 WHERE LOWER(final_word) IN ()sql";
        for (std::size_t i = start; i < end; ++i) sql += i == start ? "?" : ", ?";
        sql += ")";
        auto statement = db.prepare(sql);
        for (std::size_t i = start; i < end; ++i) {
            statement.bind(static_cast<int>(i - start + 1), text::lowercased(spellings[i]));
        }
        statement.run();
    }
}

}  // namespace

void v14_realWordFlag(Connection& db, const AppMigrations::WordSetProvider& wordSets) {
    db.execute(R"sql(ALTER TABLE word_events ADD COLUMN is_real_word INTEGER DEFAULT 0)sql");
    const auto words = wordSets ? wordSets() : std::nullopt;
    // Without a word list nothing is known to be real: recounting would zero
    // every correct press, so the key statistics stay as they are.
    if (!words || words->empty()) return;
    const auto spellings = realWordSpellings(db, *words);
    if (!spellings.empty()) flagRealWords(db, spellings);
    db.execute(R"sql(
UPDATE key_stats SET
    correct_presses = recount.n,
    confidence_score = CASE WHEN key_stats.total_presses > 0
        THEN CAST(recount.n AS REAL) / key_stats.total_presses ELSE 0.0 END
FROM (
    SELECT k.key_char AS key_char, COALESCE(c.n, 0) AS n
    FROM key_stats AS k
    LEFT JOIN (
        SELECT j.value AS key_char, COUNT(*) AS n
        FROM word_events AS w, json_each(w.intended_keys) AS j
        WHERE w.is_real_word = 1 AND w.was_corrected = 0 AND w.intended_keys IS NOT NULL
        GROUP BY j.value
    ) AS c ON c.key_char = k.key_char
) AS recount
WHERE recount.key_char = key_stats.key_char
)sql");
}

void v15_drillSessionTypeTimestampIndex(Connection& db) {
    db.execute(R"sql(CREATE INDEX idx_drill_sessions_type_timestamp ON drill_sessions(drill_type, timestamp))sql");
}

void v16_caseAwareKeyStats(Connection&) {
    // Shipped empty; recorded as applied and nothing else.
}

}  // namespace tarnwick::migration_bodies
