// Reads the application's database of $TARNWICK_HOME while the application is
// not running, for the Words tab end-to-end test.
//
//   words_probe replay <word>   prints the gaps in milliseconds between the
//                               key presses of the word's newest corrected
//                               replay, one a line, as the tab plays them
#include <cstdio>
#include <string>

#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/WordHistoryQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "platform/linux/LibsecretSecretStore.hpp"
#include "shared/AppPaths.hpp"
#include "words/KeystrokeReplayStep.hpp"

using namespace tarnwick;

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "replay") {
        std::fputs("usage: words_probe replay <word>\n", stderr);
        return 2;
    }
    AppPaths::fromEnvironment().ensureDataDir();
    DatabaseManager::Dependencies deps;
    deps.secretStore = std::make_shared<LibsecretSecretStore>();
    AppMigrations::install(deps);
    auto db = DatabaseManager::create(std::move(deps));
    db->openDatabase(false);
    const std::string word = argv[2];
    const auto replay = db->requireReader()->read(
        [&](Connection& c) { return word_history_queries::fetchLatestCorrectedKeystrokeReplay(c, word); });
    db->shutdown();
    if (!replay) {
        std::fputs("no replay\n", stderr);
        return 1;
    }
    const auto steps = KeystrokeReplayStep::parse(replay->keystrokeSequence);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        std::printf("%llu\n", static_cast<unsigned long long>(steps[i].tsMs - steps[i - 1].tsMs));
    }
    return steps.empty() ? 1 : 0;
}
