// A large typing history in the application's own database ($TARNWICK_HOME,
// its key in the keyring), made in bulk SQL for the quit-during-start-up test.
//
//   history_fill fill <words>   adds <words> passive word events over the past
//                               year, in time order, some misspelled but not
//                               flagged, and clears the spelling repairs'
//                               markers and progress, so the next launch
//                               repairs the whole history
//   history_fill progress       prints "progress <value>" (the misspelling
//                               repair's saved progress, 0 for none), "last
//                               <id>" (the newest word event) and "done" when
//                               the repair finished
//   history_fill peek           prints "progress <value>" as above, beside a
//                               running program: a read-only connection of
//                               its own, without the manager's open or marks
//   history_fill recent <words> adds <words> passive word events over the past
//                               47 hours, English and German words mixed with
//                               a correctly spelled Russian one, none yet
//                               given a language or marked misspelled, and
//                               marks the spelling repairs done
//   history_fill check          prints "integrity <result>", "words <all word
//                               events>", "german <German words of the last
//                               48 hours>", "german_matched <those matched to
//                               German>", "russian_misspelled <Russian words
//                               of those hours marked misspelled>" and "days
//                               <daily rows of those days>"
//   history_fill key <64 hex>   stores the given database key in the keyring,
//                               and forgets the file's install identity, to
//                               open a prepared database file (the benchmarks'
//                               bulk fixtures) as the program's own
//   history_fill pending        clears the markers and saved progress of every
//                               one-time fill (the settings named for a
//                               backfill and the focus sessions' applied
//                               repairs), as after an update that brings them
//                               all or on a history made outside the program;
//                               prints "cleared <rows>"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/SpellCheckEngine.hpp"
#include "models/DatabaseManager.hpp"
#include "models/DatabaseOpenSteps.hpp"
#include "models/KeychainStore.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/SettingsRecords.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"

using namespace tarnwick;

namespace {

constexpr const char* kMisspellingMarker = "spell_backfill_v1_done";

std::shared_ptr<DatabaseManager> openHistory() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    return db;
}

int fill(std::int64_t words) {
    auto db = openHistory();
    const std::int64_t now = currentTimeMs();
    const std::int64_t start = now - 365LL * 86'400'000;
    const std::int64_t step = std::max<std::int64_t>(1, (now - start) / std::max<std::int64_t>(1, words));
    db->requireWriter()->write([&](Connection& c) {
        c.execute("CREATE TEMP TABLE fill_vocabulary (n INTEGER PRIMARY KEY, word TEXT NOT NULL)");
        const char* vocabulary[] = {"the",    "house",  "hosue",  "garden", "window", "letter",  "recieve",
                                    "friend", "freind", "market", "little", "people", "becuase", "morning",
                                    "river",  "summer", "winter", "teh",    "table",  "chair"};
        int n = 0;
        for (const char* word : vocabulary) c.run("INSERT INTO fill_vocabulary (n, word) VALUES (?, ?)", n++, word);
        c.run("WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < ?)\n"
              "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word,\n"
              "  duration_ms, typing_domain, event_source, attempt_id, was_misspelled)\n"
              "SELECT ? + i * ?, 'org.example.Editor', 'us', v.word, v.word, 400, 'prose', 'passive',\n"
              "  'fill-' || i, 0\n"
              "FROM seq JOIN fill_vocabulary v ON v.n = (i * 7) % 20",
              words, start, step);
        c.execute("DROP TABLE fill_vocabulary");
        for (const std::string marker : {"spell_backfill_v1_done", "spell_backfill_v2_done", "spell_backfill_v3_done"}) {
            c.run("DELETE FROM settings WHERE key IN (?, ?)", marker, SpellCheckEngine::backfillProgressKey(marker));
        }
        c.run("DELETE FROM settings WHERE key = ?", std::string(SpellCheckEngine::kBackfillsTogetherProgressKey));
    });
    db->shutdown();
    std::printf("filled %lld\n", static_cast<long long>(words));
    return 0;
}

// The German words of `recent`: none of them is an English word.
constexpr const char* kGermanWords[] = {"und", "nicht", "schnell", "heute", "immer", "zwischen"};
// Spelled right, in a language the user does not type: no misspelling.
constexpr const char* kRussianWord = "спасибо";

int recent(std::int64_t words) {
    auto db = openHistory();
    const std::int64_t now = currentTimeMs();
    const std::int64_t start = now - 47LL * 3'600'000;
    const std::int64_t step = std::max<std::int64_t>(1, (now - 60'000 - start) / std::max<std::int64_t>(1, words));
    db->requireWriter()->write([&](Connection& c) {
        c.execute("CREATE TEMP TABLE fill_vocabulary (n INTEGER PRIMARY KEY, word TEXT NOT NULL)");
        std::vector<std::string> vocabulary = {"house", "garden", "window", "letter", "friend", "market"};
        vocabulary.insert(vocabulary.end(), std::begin(kGermanWords), std::end(kGermanWords));
        vocabulary.push_back(kRussianWord);
        for (std::size_t n = 0; n < vocabulary.size(); ++n)
            c.run("INSERT INTO fill_vocabulary (n, word) VALUES (?, ?)", static_cast<std::int64_t>(n), vocabulary[n]);
        c.run("WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i + 1 < ?)\n"
              "INSERT INTO word_events (timestamp, app_bundle_id, input_source_id, first_attempt, final_word,\n"
              "  duration_ms, typing_domain, event_source, attempt_id, was_misspelled)\n"
              "SELECT ? + i * ?, 'org.example.Editor', 'us', v.word, v.word, 400, 'prose', 'passive',\n"
              "  'recent-' || i, 0\n"
              "FROM seq JOIN fill_vocabulary v ON v.n = i % ?",
              words, start, step, static_cast<std::int64_t>(vocabulary.size()));
        c.execute("DROP TABLE fill_vocabulary");
        // The spelling repairs count as done: only the language re-score
        // decides these words' language.
        for (const std::string marker : {"spell_backfill_v1_done", "spell_backfill_v2_done", "spell_backfill_v3_done"}) {
            c.run("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')", marker);
        }
    });
    db->shutdown();
    std::printf("filled %lld\n", static_cast<long long>(words));
    return 0;
}

int check() {
    auto db = openHistory();
    db->requireReader()->read([](Connection& c) {
        std::printf("integrity %s\n", c.fetchOne<std::string>("PRAGMA integrity_check").value_or("none").c_str());
        std::printf("words %lld\n",
                    static_cast<long long>(c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events").value_or(0)));
        const std::int64_t since = currentTimeMs() - 48LL * 3'600'000;
        std::string german = "final_word IN (";
        for (std::size_t i = 0; i < std::size(kGermanWords); ++i) german += (i ? ", '" : "'") + std::string(kGermanWords[i]) + "'";
        german += ")";
        const auto count = [&](const std::string& where) {
            return static_cast<long long>(
                c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE timestamp >= ? AND " + where, since)
                    .value_or(0));
        };
        std::printf("german %lld\n", count(german));
        std::printf("german_matched %lld\n", count(german + " AND matched_language = 'de' AND was_misspelled = 0"));
        std::printf("russian_misspelled %lld\n",
                    count("final_word = '" + std::string(kRussianWord) + "' AND was_misspelled = 1"));
        // The daily rows of the re-scored days, and the words they count.
        const std::string days = "SELECT {} FROM daily_stats WHERE date >= date(? / 1000, 'unixepoch', 'localtime')";
        const auto daily = [&](const std::string& what) {
            auto sql = days;
            sql.replace(sql.find("{}"), 2, what);
            return static_cast<long long>(c.fetchOne<std::int64_t>(sql, since).value_or(0));
        };
        std::printf("days %lld\n", daily("COUNT(*)"));
        std::printf("day_words %lld\n", daily("COALESCE(SUM(total_words), 0)"));
        std::printf("day_events %lld\n",
                    static_cast<long long>(
                        c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM word_events WHERE timestamp >= ? AND "
                                                 "date(timestamp / 1000, 'unixepoch', 'localtime') >= "
                                                 "date(? / 1000, 'unixepoch', 'localtime')",
                                                 std::int64_t{0}, since)
                            .value_or(0)));
        return 0;
    });
    db->shutdown();
    return 0;
}

// The saved progress of the misspelling repair's walk: alone, or with the
// first false-positive repair as the start-up walks a history that needs both.
std::string savedProgress(Connection& c) {
    if (auto together = fetchSettingValue(c, SpellCheckEngine::kBackfillsTogetherProgressKey)) return *together;
    return fetchSettingValue(c, SpellCheckEngine::backfillProgressKey(kMisspellingMarker)).value_or("0");
}

int progress() {
    auto db = openHistory();
    db->requireReader()->read([](Connection& c) {
        std::printf("progress %s\n", savedProgress(c).c_str());
        std::printf("last %lld\n",
                    static_cast<long long>(c.fetchOne<std::int64_t>("SELECT MAX(id) FROM word_events").value_or(0)));
        if (fetchSettingValue(c, kMisspellingMarker) == "1") std::printf("done\n");
        return 0;
    });
    db->shutdown();
    return 0;
}

int peek() {
    LibsecretSecretStore secrets;
    const auto key = KeychainStore(secrets).read(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount);
    if (!key) {
        std::fputs("no database key in the keyring\n", stderr);
        return 1;
    }
    Connection db(DatabaseManager::databaseFilePath().string(), Connection::OpenMode::readOnly);
    SecretText keyText = "x'";
    keyText += database_open::hexEncodeKey(*key);
    keyText += "'";
    database_open::applyCipherKey(db, keyText);
    db.setBusyTimeout(std::chrono::seconds(5));
    std::printf("progress %s\n", savedProgress(db).c_str());
    return 0;
}

int storeKey(const std::string& hex) {
    if (hex.size() != 64) {
        std::fputs("the key is 64 hex digits\n", stderr);
        return 2;
    }
    SecretBytes key;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        key.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    LibsecretSecretStore().write(KeychainStore::kService, KeychainStore::kDatabaseKeyAccount, key, "Tarnwick");
    // The file's install identity belongs to another keyring: forgotten, the
    // program adopts the file as a database of its own.
    const auto path = DatabaseManager::databaseFilePath();
    if (std::filesystem::exists(path)) {
        Connection db(path.string(), Connection::OpenMode::readWrite);
        database_open::applyCipherKey(db, "x'" + hex + "'");
        if (db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'local_install_identity'")
                .value_or(0)) {
            db.execute("DELETE FROM local_install_identity");
        }
    }
    return 0;
}

int clearFillMarkers() {
    auto db = openHistory();
    const auto cleared = db->requireWriter()->write([](Connection& c) {
        c.run("DELETE FROM settings WHERE key LIKE '%backfill%' OR key LIKE 'focus\\_session\\_%\\_applied' ESCAPE '\\'");
        return c.changes();
    });
    db->shutdown();
    std::printf("cleared %lld\n", static_cast<long long>(cleared));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fill" && argc > 2) return fill(std::atoll(argv[2]));
    if (mode == "recent" && argc > 2) return recent(std::atoll(argv[2]));
    if (mode == "check") return check();
    if (mode == "progress") return progress();
    if (mode == "peek") return peek();
    if (mode == "key" && argc > 2) return storeKey(argv[2]);
    if (mode == "pending") return clearFillMarkers();
    std::fputs("usage: history_fill fill <words> | recent <words> | check | progress | peek | key <64 hex> | pending\n", stderr);
    return 2;
}
