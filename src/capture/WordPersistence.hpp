#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/SpellCheckEngine.hpp"
#include "capture/WordPersistencePayload.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "vocabulary/LanguageCode.hpp"

namespace tarnwick {

class DatabaseManager;
class Connection;
class LanguageDetectionEngine;
class TypingLanguageSource;
class WordList;

// The word write of the capture pipeline: one committed or corrected word
// becomes its word_events row, its keystroke replay, its statistics and its
// spelling status, all in one transaction (the spelling is judged before the
// transaction opens and its update has a savepoint of its own, so a failing
// spelling update never takes the word with it). A write that fails but whose
// row an earlier attempt already stored (same attempt id) counts as stored, so
// a retry never writes a word twice. Runs on the persistence queue's worker;
// never throws.
//
// Inside `sharedTransaction()`, the words written on that thread share one
// transaction, each in a savepoint of its own: a failing word is rolled back
// alone and answers `unhealthy`; the work that must follow a commit (the word
// list's observation, a newly learned word) waits for the shared commit.
class WordPersistence {
public:
    // What the write asks of spelling and language. Each may block; none is
    // called with a lock held.
    struct Services {
        // None: all spell checks are busy and the word keeps its stored status.
        std::function<std::optional<SpellCheckEngine::Verdict>(const std::string& word, bool alreadyRealWord)>
            checkWord;
        std::function<bool(const std::string& word)> confirmMisspelling;
        std::function<void(const std::string& lowercasedWord)> rememberLearnedWord;
        std::function<bool(const std::string& lowercasedWord)> isLearnedWord;
        std::function<bool(const std::string& lowercasedWord)> isDictionaryWord;
        std::function<void(const std::string& word)> observeTypedWord;
        std::function<void(const std::optional<std::string>& bundleId, const std::string& word)> trackAppWord;
        std::function<void(const std::string& word, const std::optional<std::string>& bundleId)> observeUnmatchedWord;
        // The first typing language, English when there is none.
        std::function<LanguageCode()> primaryTypingLanguage;

        static Services standard(SpellCheckEngine& spelling, WordList& words, LanguageDetectionEngine& detection,
                                 const TypingLanguageSource& languages);
    };

    static constexpr const char* kAverageFlightSettingKey = "user_avg_flight_ms";

    WordPersistence(std::shared_ptr<DatabaseManager> db, Services services);

    // The write for the capture processor.
    WordWrite wordWrite() const;

    // Runs `body` inside one write transaction (a counted operation) that the
    // word writes it makes on this thread share. Returns once committed;
    // throws when the transaction could not be committed or was lost, in
    // which case none of its words is stored. For the persistence queue.
    using SharedTransaction = std::function<void(const std::function<void()>& body)>;
    SharedTransaction sharedTransaction() const;

    WordPersistenceOutcome persistWord(const WordPersistencePayload& payload, const std::string& typingDomain) const;

    // Words typed in terminals are stored masked, without keystroke detail.
    static bool isTerminalApplication(const std::optional<std::string>& bundleId);
    // The bullet U+2022 once per character of `text`, at least once.
    static std::string masked(const std::string& text);
    // [{"key":..,"keycode":..,"ts":..,"bs":..}, ...] in typing order.
    static std::string replayJson(const std::vector<WordAttempt::Keystroke>& keystrokes);
    // Indices of the keystrokes that follow a pause of more than 200 ms.
    static std::string hesitationJson(const WordAttempt& attempt);

private:
    struct Prepared;
    struct Written {
        std::optional<std::int64_t> rowId;
        bool learnedWord = false;  // the misspelling write made it a learned word
    };

    Prepared prepare(const WordPersistencePayload& payload, const std::string& typingDomain) const;
    void judgeSpelling(Prepared& word) const;
    Written writeTransaction(const Prepared& word) const;
    Written writeStatements(const Prepared& word, Connection& db) const;
    void writeSpelling(const Prepared& word, std::int64_t rowId,
                       const std::vector<statistics_batch_queries::TransitionBatchInput>& transitions, Connection& db,
                       Written& written) const;
    WordPersistenceOutcome failurePath(const Prepared& word, std::exception_ptr error) const;
    static WordCommit makeCommit(const Prepared& word, std::int64_t rowId, std::int64_t committedAtMs);

    std::shared_ptr<DatabaseManager> db_;
    Services services_;
};

}  // namespace tarnwick
