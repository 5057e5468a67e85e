// Reads the application's database of $TARNWICK_HOME while the application is
// not running, for the drill end-to-end test. Prints one line per row:
//   session <format> <type> <completion reason> <accuracy> <verdict> <words>
//   drill <word>      a word stored by a drill save
//   passive <ms> <word>  a word stored as everyday typing, with its time
//   observation <primary|secondary> <insight type> <headline length>
//                     a coaching observation stored after a drill
//   integrity <result of the integrity check>
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"

using namespace tarnwick;

int main() {
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    db->requireReader()->read([](Connection& c) {
        auto sessions = c.prepare(
            "SELECT COALESCE(drill_format, '-'), drill_type, COALESCE(completion_reason, '-'), accuracy_pct, "
            "COALESCE(quality_verdict, '-'), total_words FROM drill_sessions ORDER BY id");
        while (sessions.step()) {
            std::printf("session\t%s\t%s\t%s\t%.1f\t%s\t%lld\n", sessions.columnText(0).c_str(),
                        sessions.columnText(1).c_str(), sessions.columnText(2).c_str(), sessions.columnDouble(3),
                        sessions.columnText(4).c_str(), static_cast<long long>(sessions.columnInt64(5)));
        }
        auto drill = c.prepare("SELECT final_word FROM word_events WHERE app_bundle_id = ? ORDER BY id");
        drill.bind(1, std::string(DatabaseManager::kDrillBundleId));
        while (drill.step()) std::printf("drill\t%s\n", drill.columnText(0).c_str());
        auto passive = c.prepare("SELECT timestamp, final_word FROM word_events WHERE " +
                                 DatabaseManager::passiveWordEventPredicate() + " ORDER BY id");
        while (passive.step()) {
            std::printf("passive\t%lld\t%s\n", static_cast<long long>(passive.columnInt64(0)),
                        passive.columnText(1).c_str());
        }
        auto observations = c.prepare(
            "SELECT primary_or_secondary, insight_type, LENGTH(rendered_headline) FROM insight_observations ORDER BY id");
        while (observations.step()) {
            std::printf("observation\t%s\t%s\t%lld\n", observations.columnText(0).c_str(),
                        observations.columnText(1).c_str(), static_cast<long long>(observations.columnInt64(2)));
        }
        auto integrity = c.prepare("PRAGMA integrity_check");
        while (integrity.step()) std::printf("integrity\t%s\n", integrity.columnText(0).c_str());
        return 0;
    });
    db->shutdown();
    return 0;
}
