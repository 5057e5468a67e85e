#include "composition/DatabaseServices.hpp"

#include "app/ApplicationDatabase.hpp"
#include "app/ApplicationQueries.hpp"
#include "capture/SpellCheckEngine.hpp"
#include "classification/ClassificationRepairSweep.hpp"
#include "composition/CaptureSlot.hpp"
#include "composition/ReScoreSlot.hpp"
#include "language/WordList.hpp"
#include "models/DatabaseManager.hpp"
#include "platform/linux/DesktopEntryApplications.hpp"
#include "rescoring/ReScoreEngine.hpp"
#include "settings/DatabaseBackupManager.hpp"

namespace tarnwick {

DatabaseServices::DatabaseServices(std::shared_ptr<SecretStore> secretStore, Preferences& preferences,
                                   CaptureSlot& capture, ReScoreSlot& reScore)
    : backupSlot_(std::make_shared<std::weak_ptr<DatabaseBackupManager>>()),
      database_(configureDatabase(secretStore, backupSlot_)),
      reScoreLanguages_(preferences) {
    reScoreEngine_ = &reScore.fill(makeReScoreEngine(preferences, capture));
    backups_ = DatabaseBackupManager::create({database_, std::move(secretStore), &preferences, {}, {}});
    *backupSlot_ = backups_;
    ClassificationRepairSweep::Dependencies sweep;
    sweep.dbManager = database_;
    ClassificationRepairSweep::configureShared(std::move(sweep));
}

std::shared_ptr<DatabaseManager> DatabaseServices::configureDatabase(
    std::shared_ptr<SecretStore> secretStore,
    const std::shared_ptr<std::weak_ptr<DatabaseBackupManager>>& backupSlot) {
    installApplicationQueries();
    DatabaseManager::Dependencies database;
    database.secretStore = std::move(secretStore);
    database.runAutoBackup = [backupSlot] {
        if (auto backups = backupSlot->lock()) backups->scheduleAutoBackup();
    };
    database.installedApplications = std::make_shared<DesktopEntryApplications>();
    configureApplicationSchema(database, WordList::shared());
    DatabaseManager::configureShared(std::move(database));
    return DatabaseManager::shared().shared_from_this();
}

std::unique_ptr<ReScoreEngine> DatabaseServices::makeReScoreEngine(Preferences& preferences, CaptureSlot& capture) {
    ReScoreEngine::Dependencies reScore;
    reScore.database = database_;
    reScore.preferences = &preferences;
    reScore.spellingAvailable = [&capture] { return capture.spellCheckEngine() != nullptr; };
    reScore.firstAcceptingLanguage = [&capture](const std::string& word, const std::vector<LanguageCode>& languages) {
        auto* spelling = capture.spellCheckEngine();
        return spelling ? spelling->firstAcceptingLanguage(word, languages) : std::nullopt;
    };
    reScore.isKnownWord = [&capture](const std::string& lowercased) {
        auto* spelling = capture.spellCheckEngine();
        return WordList::shared().isDictionaryWord(lowercased) || (spelling && spelling->isLearnedWord(lowercased));
    };
    reScore.hasCloseGuess = [&capture](const std::string& word) {
        auto* spelling = capture.spellCheckEngine();
        return spelling && spelling->hasCloseGuess(word);
    };
    reScore.currentTypingLanguages = [this] { return reScoreLanguages_.typingLanguages().languages; };
    return std::make_unique<ReScoreEngine>(std::move(reScore));
}

}  // namespace tarnwick
