// Reads and prepares the application's database of $TARNWICK_HOME while the
// application is not running, for the wiring end-to-end test.
//
//   wiring_probe learn <word>   adds a learned word, as the settings do
//   wiring_probe seed-stage     stores a confirmed stage of 90 WPM over a
//                               fortnight of sessions typed at 45 WPM, so the
//                               next classification is a demotion; every
//                               stage-transition marker written from then on
//                               is copied to a table of this probe
//   wiring_probe exclude-domain <text>
//                               stores an excluded domain as an older version
//                               did: as typed, not in its normal form
//   wiring_probe exclude-app <id> <name>
//                               lists an application as excluded, as Settings does
//   wiring_probe stamp-trigrams stamps every word trigram-aggregated and drops
//                               the counts, as earlier versions stamped
//                               without counting
//   wiring_probe dump           prints the rows the test looks at, one a line
#include <chrono>
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/ExclusionQueries.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/queries/TrigramStampRepair.hpp"
#include "models/records/FocusSession.hpp"
#include "models/records/TypingBurst.hpp"
#include "models/records/WordEvent.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "stages/RegimeSignalThresholds.hpp"
#include "stages/StageClassificationPipeline.hpp"
#include "stages/StageSignals.hpp"

using namespace tarnwick;

namespace {

void printLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

std::shared_ptr<DatabaseManager> openProbeDatabase() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    return db;
}

int learn(const std::string& word) {
    auto db = openProbeDatabase();
    db->requireWriter()->write([&](Connection& c) { spelling_queries::addLearnedWord(c, word); });
    db->shutdown();
    return 0;
}

int excludeDomain(const std::string& text) {
    auto db = openProbeDatabase();
    db->requireWriter()->write([&](Connection& c) {
        c.run("INSERT INTO excluded_domains (domain, added_at) VALUES (?, ?)", text, currentTimeMs());
        c.run("DELETE FROM settings WHERE key = ?", std::string(exclusion_queries::kExcludedDomainsNormalizedKey));
    });
    db->shutdown();
    return 0;
}

int excludeApp(const std::string& id, const std::string& name) {
    auto db = openProbeDatabase();
    db->requireWriter()->write([&](Connection& c) { exclusion_queries::addExcludedApp(c, id, name); });
    db->shutdown();
    return 0;
}

int stampTrigrams() {
    auto db = openProbeDatabase();
    db->requireWriter()->write([&](Connection& c) {
        c.run("UPDATE word_events SET trigram_aggregated_at_ms = timestamp");
        c.run("DELETE FROM letter_trigrams");
        c.run("DELETE FROM settings WHERE key = ?", std::string(trigram_stamp_repair::kTrigramStampRepairKey));
    });
    db->shutdown();
    return 0;
}

int seedStage() {
    auto db = openProbeDatabase();
    const auto thresholds = RegimeSignalThresholds::current();
    const std::int64_t now = currentTimeMs();
    constexpr std::int64_t hour = 3'600'000;
    db->requireWriter()->write([&](Connection& c) {
        c.run("INSERT INTO classifier_version_state (id, last_migrated_version, last_migration_at) VALUES (1, ?, ?) "
              "ON CONFLICT(id) DO UPDATE SET last_migrated_version = excluded.last_migrated_version",
              std::int64_t{thresholds.version}, now);
        const int sessions = std::max(thresholds.windowMinSessions, 1) + 2;
        for (int i = 0; i < sessions; ++i) {
            const std::int64_t start = now - (i + 1) * 6 * hour;
            FocusSession session;
            session.startTime = start;
            session.endTime = start + hour / 6;
            session.totalWords = 300;
            session.accuracyPct = 96.0;
            session.avgWpm = 45.0;
            insertRecord(c, session);
            for (int b = 0; b < 2; ++b) {
                TypingBurst burst;
                burst.startTs = start + b * 120'000;
                burst.endTs = burst.startTs + 60'000;
                burst.date = formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(burst.endTs)));
                burst.charCount = 225;
                burst.wpm = 45.0;
                insertRecord(c, burst);
            }
        }
        Classification previous;
        previous.stage = Stage::consistent90;
        previous.state = ClassificationState::confirmed;
        previous.confidence = 1.0;
        previous.classifierVersion = thresholds.version;
        previous.computedAt = std::chrono::system_clock::now() - std::chrono::hours(24);
        previous.inputFingerprint = "wiring-probe";
        persistClassification(c, previous, StageSignals{}, true);
        c.execute("CREATE TABLE IF NOT EXISTS wiring_probe_markers (metric_key TEXT, input_source_id TEXT, value REAL)");
        c.execute("CREATE TRIGGER IF NOT EXISTS wiring_probe_marker_copy AFTER INSERT ON insight_pb_metrics "
                  "WHEN NEW.metric_key LIKE 'stage.transition.%' BEGIN "
                  "INSERT INTO wiring_probe_markers VALUES (NEW.metric_key, NEW.input_source_id, NEW.value); END");
    });
    db->shutdown();
    return 0;
}

int dumpWiring() {
    auto db = openProbeDatabase();
    db->requireReader()->read([](Connection& c) {
        for (const auto& w : fetchRecords<WordEvent>(c, "SELECT * FROM word_events ORDER BY timestamp")) {
            printLine("word final=" + w.finalWord + " misspelled=" + (w.wasMisspelled ? "1" : "0") +
                      " domain=" + w.typingDomain.value_or("none"));
        }
        auto layouts = c.prepare("SELECT input_source_id, occurrence_count, resolved_at_ms IS NOT NULL "
                                 "FROM layout_resolution_log ORDER BY input_source_id");
        while (layouts.step()) {
            printLine("layout id=" + layouts.columnText(0) + " count=" + layouts.columnText(1) +
                      " resolved=" + layouts.columnText(2));
        }
        printLine("stamped words=" + std::to_string(c.fetchOne<std::int64_t>(
                                         "SELECT COUNT(*) FROM word_events WHERE trigram_aggregated_at_ms IS NOT NULL")
                                         .value_or(-1)));
        auto stamps = c.prepare("SELECT final_word, trigram_aggregated_at_ms IS NOT NULL FROM word_events "
                                "ORDER BY timestamp");
        while (stamps.step())
            printLine("stamp final=" + stamps.columnText(0) + " stamped=" + stamps.columnText(1));
        auto counted = c.prepare("SELECT trigram, total_count FROM letter_trigrams ORDER BY trigram");
        while (counted.step()) printLine("trigram " + counted.columnText(0) + " total=" + counted.columnText(1));
        for (const auto& domain : c.fetchColumn<std::string>("SELECT domain FROM excluded_domains ORDER BY domain")) {
            printLine("excluded domain=" + domain);
        }
        if (c.fetchOne<std::int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE name = 'wiring_probe_markers'")
                .value_or(0) > 0) {
            auto markers = c.prepare("SELECT metric_key, input_source_id, value FROM wiring_probe_markers");
            while (markers.step()) {
                printLine("marker key=" + markers.columnText(0) + " source=" + markers.columnText(1) +
                          " value=" + markers.columnText(2));
            }
        }
        return 0;
    });
    db->shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "learn" && argc > 2) return learn(argv[2]);
        if (mode == "seed-stage") return seedStage();
        if (mode == "stamp-trigrams") return stampTrigrams();
        if (mode == "exclude-domain" && argc > 2) return excludeDomain(argv[2]);
        if (mode == "exclude-app" && argc > 3) return excludeApp(argv[2], argv[3]);
        if (mode == "dump") return dumpWiring();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "wiring_probe: %s\n", error.what());
        return 1;
    }
    std::fputs("usage: wiring_probe learn <word> | seed-stage | exclude-domain <text> | exclude-app <id> <name> | stamp-trigrams | dump\n", stderr);
    return 2;
}
