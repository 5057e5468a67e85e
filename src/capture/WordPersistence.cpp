#include "capture/WordPersistence.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "capture/KeystrokeStatistics.hpp"
#include "capture/LanguageDetectionEngine.hpp"
#include "capture/TypingLanguageSource.hpp"
#include "capture/WordLifecycleFSM.hpp"
#include "classification/ErrorClassifier.hpp"
#include "diagnostics/AppLog.hpp"
#include "diagnostics/CaughtError.hpp"
#include "language/WordList.hpp"
#include "models/DatabaseManager.hpp"
#include "models/db/DatabaseError.hpp"
#include "models/queries/SpellingQueries.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/queries/WordEventInsertQueries.hpp"
#include "models/queries/WordPersistenceQueries.hpp"
#include "models/records/KeystrokeReplay.hpp"
#include "models/records/SettingsRecords.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/Formatters.hpp"
#include "shared/MonotonicClock.hpp"
#include "shared/UnicodeText.hpp"

namespace tarnwick {

namespace {

// Lower-cased prefixes of the bundle identifiers of terminal applications.
constexpr std::array<std::string_view, 10> kTerminalBundlePrefixes{
    "com.apple.terminal", "com.googlecode.iterm2", "dev.warp.warp", "io.alacritty",   "org.alacritty",
    "net.kovidgoyal.kitty", "org.wezfurlong.wezterm", "com.github.wez.wezterm", "com.mitchellh.ghostty",
    "co.zeit.hyper"};

// Error kinds that have a position in the word.
bool persistenceHasPositionedError(const std::vector<ErrorClassifier::ErrorType>& types) {
    using T = ErrorClassifier::ErrorType;
    return std::any_of(types.begin(), types.end(), [](T type) {
        return type == T::substitution || type == T::transposition || type == T::omission || type == T::insertion ||
               type == T::anticipation || type == T::doubledKey;
    });
}

std::int64_t persistenceWholeMilliseconds(std::uint64_t start, std::uint64_t end) {
    return end > start ? static_cast<std::int64_t>((end - start) / 1'000'000) : 0;
}

WordAttempt persistenceRebuiltAttempt(const WordPersistencePayload& payload) {
    WordAttempt attempt;
    attempt.keystrokes = payload.keystrokes;
    attempt.currentBuffer = text::characters(payload.currentBuffer);
    attempt.originalBuffer = text::characters(payload.originalBuffer);
    attempt.hadCorrections = payload.hadCorrections;
    attempt.wasAutocomplete = payload.wasAutocomplete;
    attempt.startTimestamp = payload.startTimestamp;
    attempt.appBundleId = payload.appBundleId;
    attempt.inputSourceID = payload.inputSourceID;
    attempt.attemptID = payload.attemptID;
    attempt.sessionID = payload.sessionID;
    return attempt;
}

// The transaction that the word writes of one thread share while
// `WordPersistence::sharedTransaction` runs its body.
struct SharedWordTransaction {
    Connection* writer = nullptr;
    bool lost = false;  // a failure took the transaction with it: nothing of it can be committed
    std::vector<std::function<void()>> afterCommit;
};

thread_local SharedWordTransaction* currentSharedWordTransaction = nullptr;

class SharedWordTransactionScope {
public:
    explicit SharedWordTransactionScope(SharedWordTransaction& shared) { currentSharedWordTransaction = &shared; }
    ~SharedWordTransactionScope() { currentSharedWordTransaction = nullptr; }
    SharedWordTransactionScope(const SharedWordTransactionScope&) = delete;
    SharedWordTransactionScope& operator=(const SharedWordTransactionScope&) = delete;
};

// Undoes a savepoint after a failure inside it; false when the enclosing
// transaction is gone (SQLite rolled it back) or cannot be restored.
bool persistenceRollBackTo(Connection& db, std::string_view savepoint) {
    if (db.isAutocommit()) return false;
    try {
        db.rollBackToSavepoint(savepoint);
        db.releaseSavepoint(savepoint);
        return true;
    } catch (const std::exception& error) {
        logCaughtError("word_persistence.roll_back_savepoint", error);
        return false;
    }
}

}  // namespace

// Everything derived from the payload before the write.
struct WordPersistence::Prepared {
    const WordPersistencePayload* payload = nullptr;
    WordAttempt attempt;
    bool inTerminal = false;
    std::string typingDomain;
    std::string dayKey;
    std::int64_t writeTimeMs = 0;
    LanguageCode primaryLanguage = LanguageCode::english();
    std::int64_t isRealWord = 0;
    WordEvent event;
    std::optional<std::string> replay;
    std::optional<std::string> hesitations;
    KeystrokeStatistics::WordWrite statistics;
    std::vector<KeystrokeStatistics::KeyStatInput> keyInputs;
    std::vector<KeystrokeStatistics::TransitionInput> transitionInputs;
    // The spelling update judged before the write, made inside its transaction.
    enum class SpellingUpdate { none, matchedLanguage, realWordStatus, misspelling };
    SpellingUpdate spellingUpdate = SpellingUpdate::none;
    LanguageCode spellingLanguage = LanguageCode::english();
};

WordPersistence::Services WordPersistence::Services::standard(SpellCheckEngine& spelling, WordList& words,
                                                              LanguageDetectionEngine& detection,
                                                              const TypingLanguageSource& languages) {
    Services services;
    services.checkWord = [&spelling](const std::string& word, bool real) { return spelling.checkWord(word, real); };
    services.confirmMisspelling = [&spelling](const std::string& word) { return spelling.hasCloseGuess(word); };
    services.rememberLearnedWord = [&spelling](const std::string& word) { spelling.addLearnedWord(word); };
    services.isLearnedWord = [&spelling](const std::string& word) { return spelling.isLearnedWord(word); };
    services.isDictionaryWord = [&words](const std::string& word) { return words.isDictionaryWord(word); };
    services.observeTypedWord = [&words](const std::string& word) { words.observeTypedWord(word); };
    services.trackAppWord = [&spelling](const std::optional<std::string>& bundleId, const std::string& word) {
        spelling.trackAppWord(bundleId, word);
    };
    services.observeUnmatchedWord = [&detection](const std::string& word, const std::optional<std::string>& app) {
        detection.observeUnmatchedWord(word, app);
    };
    services.primaryTypingLanguage = [&languages] {
        const auto snapshot = languages.typingLanguages();
        return snapshot.languages.empty() ? LanguageCode::english() : snapshot.languages.front();
    };
    return services;
}

WordPersistence::WordPersistence(std::shared_ptr<DatabaseManager> db, Services services)
    : db_(std::move(db)), services_(std::move(services)) {}

WordWrite WordPersistence::wordWrite() const {
    return [self = *this](const WordPersistencePayload& payload, const std::string& domain) {
        return self.persistWord(payload, domain);
    };
}

WordPersistence::SharedTransaction WordPersistence::sharedTransaction() const {
    return [db = db_](const std::function<void()>& body) {
        SharedWordTransaction shared;
        db->withCountedPool([&](DatabasePool& pool) {
            pool.write([&](Connection& writer) {
                shared.writer = &writer;
                {
                    SharedWordTransactionScope scope(shared);
                    body();
                }
                if (shared.lost || writer.isAutocommit()) {
                    throw DatabaseError::aborted("The shared transaction of the word writes was lost");
                }
            });
        });
        for (auto& after : shared.afterCommit) after();
    };
}

bool WordPersistence::isTerminalApplication(const std::optional<std::string>& bundleId) {
    if (!bundleId) return false;
    const std::string lowered = text::lowercased(*bundleId);
    return std::any_of(kTerminalBundlePrefixes.begin(), kTerminalBundlePrefixes.end(),
                       [&](std::string_view prefix) { return lowered.starts_with(prefix); });
}

std::string WordPersistence::masked(const std::string& text) {
    const std::size_t count = std::max<std::size_t>(text::characterCount(text), 1);
    std::string bullets;
    bullets.reserve(count * 3);
    for (std::size_t i = 0; i < count; ++i) bullets += "\u2022";
    return bullets;
}

std::string WordPersistence::replayJson(const std::vector<WordAttempt::Keystroke>& keystrokes) {
    try {
        auto array = nlohmann::json::array();
        for (const auto& k : keystrokes) {
            array.push_back({{"key", k.character}, {"keycode", k.keycode}, {"ts", k.timestamp}, {"bs", k.isBackspace}});
        }
        return array.dump();
    } catch (const nlohmann::json::exception& error) {
        logCaughtError("word_persistence.replay_json", error);
        return "[]";  // e.g. text that is not UTF-8
    }
}

std::string WordPersistence::hesitationJson(const WordAttempt& attempt) {
    auto array = nlohmann::json::array();
    for (const auto& [index, gapMs] : WordLifecycleFSM::hesitationPauses(attempt)) array.push_back(index);
    return array.dump();
}

// ---------------------------------------------------------------------------

WordPersistence::Prepared WordPersistence::prepare(const WordPersistencePayload& payload,
                                                   const std::string& typingDomain) const {
    Prepared word;
    word.payload = &payload;
    word.attempt = persistenceRebuiltAttempt(payload);
    word.inTerminal = isTerminalApplication(payload.appBundleId);
    word.typingDomain = word.inTerminal ? std::string("terminal") : typingDomain;
    word.dayKey = formatDayKey(std::chrono::system_clock::now());
    word.writeTimeMs = currentTimeMs();

    WordEvent& event = word.event;
    event.timestamp = word.writeTimeMs;
    event.appBundleId = payload.appBundleId;
    event.inputSourceId = payload.inputSourceID;
    event.firstAttempt = word.inTerminal ? masked(payload.originalBuffer) : payload.originalBuffer;
    event.finalWord = word.inTerminal ? masked(payload.currentBuffer) : payload.currentBuffer;
    event.wasCorrected = payload.hadCorrections;
    event.wasMisspelled = false;
    event.durationMs = payload.keystrokes.empty()
                           ? 0
                           : persistenceWholeMilliseconds(payload.startTimestamp, payload.keystrokes.back().timestamp);
    event.typingDomain = word.typingDomain;
    event.classificationSource = "legacy_detect";
    event.eventSource = "passive";
    event.attemptId = payload.attemptID.rawValue;
    event.classificationRetryCount = 0;

    if (!word.inTerminal) {
        std::vector<int> positions;
        std::vector<std::string> errorKeys, intendedKeys;
        if (payload.hadCorrections) {
            ErrorClassifier::ClassificationSignal signal;
            signal.wasAutocomplete = payload.wasAutocomplete;
            const auto types = ErrorClassifier::classify(word.attempt.originalBuffer, word.attempt.currentBuffer,
                                                         std::nullopt, signal);
            if (persistenceHasPositionedError(types)) {
                auto mismatches = WordLifecycleFSM::characterMismatches(word.attempt);
                positions = std::move(mismatches.positions);
                errorKeys = std::move(mismatches.typed);
                intendedKeys = std::move(mismatches.intended);
            }
            event.errorTypes = errorTypesJson(types);
        }
        event.errorPositions = integersJson(positions);
        event.errorKeys = stringsJson(errorKeys);
        event.intendedKeys = stringsJson(intendedKeys);
        word.replay = replayJson(payload.keystrokes);
        word.hesitations = hesitationJson(word.attempt);
    } else if (payload.hadCorrections) {
        event.classifiedAtMs = word.writeTimeMs;  // masked text cannot be classified
    }

    word.primaryLanguage = services_.primaryTypingLanguage ? services_.primaryTypingLanguage()
                                                           : LanguageCode::english();
    if (!word.inTerminal && word.primaryLanguage.rawValue() == "en") {
        const std::string lowered = text::lowercased(payload.currentBuffer);
        const bool known = (services_.isDictionaryWord && services_.isDictionaryWord(lowered)) ||
                           (services_.isLearnedWord && services_.isLearnedWord(lowered));
        word.isRealWord = known ? 1 : 0;
    }
    event.isRealWord = word.isRealWord;

    const auto analysis = KeystrokeStatistics::analyze(payload.keystrokes);
    KeystrokeStatistics::WordWrite& statistics = word.statistics;
    statistics.appBundleId = payload.appBundleId;
    statistics.inputSourceId = payload.inputSourceID;
    statistics.dayKey = word.dayKey;
    statistics.writeTimeMs = word.writeTimeMs;
    statistics.wasCorrected = payload.hadCorrections;
    statistics.inTerminal = word.inTerminal;
    statistics.counters = analysis.counters;
    if (!word.inTerminal) {
        word.keyInputs = KeystrokeStatistics::keyInputs(analysis.keystrokes);
        word.transitionInputs = KeystrokeStatistics::transitionInputs(analysis.keystrokes);
    }
    return word;
}

void WordPersistence::judgeSpelling(Prepared& word) const {
    const std::string& finalWord = word.payload->currentBuffer;
    if (word.inTerminal || SpellCheckEngine::looksLikeIdentifier(finalWord) || word.typingDomain == "code" ||
        word.typingDomain == "terminal" || !services_.checkWord) {
        return;
    }
    const auto verdict = services_.checkWord(finalWord, word.isRealWord == 1);
    if (!verdict) return;  // every check slot busy
    if (verdict->accepted) {
        word.spellingLanguage = verdict->language.value_or(word.primaryLanguage);
        word.spellingUpdate =
            word.isRealWord == 1 ? Prepared::SpellingUpdate::matchedLanguage : Prepared::SpellingUpdate::realWordStatus;
        return;
    }
    if (services_.observeUnmatchedWord) services_.observeUnmatchedWord(finalWord, word.payload->appBundleId);
    if (services_.confirmMisspelling && services_.confirmMisspelling(finalWord)) {
        word.spellingUpdate = Prepared::SpellingUpdate::misspelling;
    }
}

WordPersistence::Written WordPersistence::writeStatements(const Prepared& word, Connection& db) const {
    const WordEvent stored = word_event_insert_queries::insertWordEvent(word.event, db);
    if (!word.inTerminal && stored.id && word.replay && word.hesitations) {
        KeystrokeReplay replay{std::nullopt, *stored.id, *word.replay, *word.hesitations};
        statistics_batch_queries::insertKeystrokeReplay(replay, db);
    }
    KeystrokeStatistics::WordWrite statistics = word.statistics;
    statistics.storedEvent = &stored;
    statistics.wordEventId = stored.id;
    // The flight cap from the user's average flight (200 ms when unusable),
    // read on the writer: a scheduled read per word cost a thread hop and a
    // read transaction of its own.
    std::optional<std::string> averageFlight;
    try {
        auto setting = fetchRecordByKey<Setting>(db, std::string(kAverageFlightSettingKey));
        if (setting) averageFlight = setting->value;
    } catch (const DatabaseError&) {
        if (db.isAutocommit()) throw;  // the transaction is gone
    }
    statistics.flightCapMs = KeystrokeStatistics::flightCap(averageFlight);
    if (!word.inTerminal) {
        statistics.rows = KeystrokeStatistics::wordRows(word.keyInputs, word.transitionInputs, word.dayKey,
                                                        word.payload->inputSourceID, word.isRealWord == 1,
                                                        statistics.flightCapMs);
    }
    KeystrokeStatistics::write(statistics, db);
    Written written{stored.id, false};
    if (stored.id && word.spellingUpdate != Prepared::SpellingUpdate::none) {
        writeSpelling(word, *stored.id, statistics.rows.transitions, db, written);
    }
    return written;
}

// The spelling update in a savepoint of the word's transaction: its failure is
// logged and undoes only itself.
void WordPersistence::writeSpelling(const Prepared& word, std::int64_t rowId,
                                    const std::vector<statistics_batch_queries::TransitionBatchInput>& transitions,
                                    Connection& db, Written& written) const {
    using Update = Prepared::SpellingUpdate;
    db.savepoint("word_spelling");
    try {
        switch (word.spellingUpdate) {
            case Update::none: break;
            case Update::matchedLanguage: spelling_queries::setMatchedLanguage(db, rowId, word.spellingLanguage); break;
            case Update::realWordStatus:
                KeystrokeStatistics::adjustCorrectPresses(db, rowId, word.dayKey, word.payload->inputSourceID,
                                                          word.spellingLanguage, word.keyInputs, word.writeTimeMs,
                                                          transitions);
                break;
            case Update::misspelling:
                written.learnedWord = spelling_queries::recordMisspelling(
                    db, rowId, word.dayKey, word.payload->inputSourceID, word.payload->currentBuffer);
                break;
        }
        db.releaseSavepoint("word_spelling");
    } catch (...) {
        const auto error = std::current_exception();
        if (!persistenceRollBackTo(db, "word_spelling")) throw;  // the word's transaction went with it
        written.learnedWord = false;
        const AppLog::Fields fields{
            AppLogField::integer(AppLogFieldKey::id, rowId),
            AppLogField::integer(AppLogFieldKey::wordLength,
                                 static_cast<std::int64_t>(text::characterCount(word.payload->currentBuffer)))};
        switch (word.spellingUpdate) {
            case Update::matchedLanguage:
                AppLog::error(AppLogEventID::captureCoordinatorMatchedLanguageUpdateFailedIdWordLength, fields, error);
                break;
            case Update::realWordStatus:
                AppLog::error(AppLogEventID::captureCoordinatorRealWordStatusUpdateFailedIdWordLength, fields, error);
                break;
            case Update::misspelling:
            case Update::none:
                AppLog::error(AppLogEventID::captureCoordinatorSpellCheckProcessingFailedIdWordLength, fields, error);
                break;
        }
    }
}

WordPersistence::Written WordPersistence::writeTransaction(const Prepared& word) const {
    if (SharedWordTransaction* shared = currentSharedWordTransaction) {
        Connection& db = *shared->writer;
        if (shared->lost || db.isAutocommit()) {
            shared->lost = true;
            throw DatabaseError::aborted("The shared transaction of the word writes was lost");
        }
        db.savepoint("word_write");
        try {
            Written written = writeStatements(word, db);
            db.releaseSavepoint("word_write");
            return written;
        } catch (...) {
            if (!persistenceRollBackTo(db, "word_write")) shared->lost = true;
            throw;
        }
    }
    return db_->withCountedPool([&](DatabasePool& pool) {
        return pool.write([&](Connection& db) { return writeStatements(word, db); });
    });
}

WordPersistenceOutcome WordPersistence::persistWord(const WordPersistencePayload& payload,
                                                    const std::string& typingDomain) const {
    Prepared word = prepare(payload, typingDomain);
    judgeSpelling(word);
    Written written;
    try {
        written = writeTransaction(word);
    } catch (...) {
        // A lost shared transaction fails as a whole; the queue writes its words again, one by one.
        if (currentSharedWordTransaction && currentSharedWordTransaction->lost) {
            return {CaptureWriteQueue::Signal::unhealthy, std::nullopt};
        }
        return failurePath(word, std::current_exception());
    }
    if (word.inTerminal) return {CaptureWriteQueue::Signal::healthy, std::nullopt};

    auto afterCommit = [observe = services_.observeTypedWord, remember = services_.rememberLearnedWord,
                        track = services_.trackAppWord, app = payload.appBundleId,
                        finalWord = payload.currentBuffer, learned = written.learnedWord] {
        if (track) track(app, finalWord);
        if (observe) observe(finalWord);
        if (learned && remember) remember(text::lowercased(finalWord));
    };
    if (currentSharedWordTransaction) {
        currentSharedWordTransaction->afterCommit.push_back(std::move(afterCommit));
    } else {
        afterCommit();
    }
    if (!written.rowId) return {CaptureWriteQueue::Signal::healthy, std::nullopt};
    return {CaptureWriteQueue::Signal::healthy, makeCommit(word, *written.rowId, word.writeTimeMs)};
}

WordPersistenceOutcome WordPersistence::failurePath(const Prepared& word, std::exception_ptr error) const {
    std::optional<word_persistence_queries::StoredPassiveWord> existing;
    try {
        existing = db_->scheduledRead("word_persistence.failure_path", [&](Connection& db) {
            return word_persistence_queries::storedPassiveWord(db, word.payload->attemptID);
        });
    } catch (const std::exception& readError) {
        logCaughtError("word_persistence.failure_path_read", readError);
        existing.reset();
    }
    if (!existing) {
        AppLog::error(AppLogEventID::captureCoordinatorFailedToPersistWord, {}, error);
        return {CaptureWriteQueue::Signal::unhealthy, std::nullopt};
    }
    // An earlier attempt stored the word: it counts as stored, once.
    if (existing->needsClassificationHandoff && !word.inTerminal) {
        return {CaptureWriteQueue::Signal::healthy, makeCommit(word, existing->id, existing->committedAtMs)};
    }
    return {CaptureWriteQueue::Signal::healthy, std::nullopt};
}

WordCommit WordPersistence::makeCommit(const Prepared& word, std::int64_t rowId, std::int64_t committedAtMs) {
    const WordPersistencePayload& payload = *word.payload;
    WordCommit commit;
    commit.attemptId = payload.attemptID;
    commit.wordEventId = rowId;
    commit.intended = word.attempt.currentBuffer;
    commit.typed = word.attempt.originalBuffer;
    commit.keystrokes.reserve(payload.keystrokes.size());
    for (const auto& k : payload.keystrokes) {
        commit.keystrokes.push_back({k.character, k.keycode, k.timestamp, k.isBackspace});
    }
    commit.hadCorrections = payload.hadCorrections;
    commit.wasAutocomplete = payload.wasAutocomplete;
    commit.committedAtMs = committedAtMs;
    commit.appBundleId = payload.appBundleId;
    commit.inputSourceId = payload.inputSourceID;
    commit.sessionId = payload.sessionID;
    return commit;
}

}  // namespace tarnwick
