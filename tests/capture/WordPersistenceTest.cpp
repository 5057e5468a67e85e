#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "capture/CapturePersistenceQueue.hpp"
#include "capture/KeystrokeStatistics.hpp"
#include "capture/WordPersistence.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/queries/StatisticsBatchQueries.hpp"
#include "models/records/WordEvent.hpp"
#include "shared/FaultInjection.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"
#include "vocabulary/KeyboardGeometry.hpp"

namespace tarnwick::test {
namespace {

using QueueSignal = CaptureWriteQueue::Signal;

// Keystrokes for a script of letters, "<" standing for a backspace, 120 ms apart.
std::vector<WordAttempt::Keystroke> scriptKeystrokes(const std::string& script, std::uint64_t startTicks) {
    const auto& keycodes = KeyboardGeometry::qwerty().keycodeForKey;
    std::vector<WordAttempt::Keystroke> keystrokes;
    std::uint64_t at = startTicks;
    for (char c : script) {
        if (c == '<') {
            keystrokes.push_back({"\b", 51, at, true, 0});
        } else {
            const std::string character(1, c);
            keystrokes.push_back({character, keycodes.at(character), at, false, 0});
        }
        at += 120'000'000;
    }
    return keystrokes;
}

WordPersistencePayload makePayload(const std::string& script, const std::string& finalWord,
                                   const std::string& firstAttempt,
                                   const std::optional<std::string>& app = "com.example.editor") {
    WordPersistencePayload payload;
    payload.keystrokes = scriptKeystrokes(script, 5'000'000'000);
    payload.currentBuffer = finalWord;
    payload.originalBuffer = firstAttempt;
    payload.hadCorrections = script.find('<') != std::string::npos;
    payload.startTimestamp = 5'000'000'000;
    payload.appBundleId = app;
    payload.inputSourceID = "com.apple.keylayout.US";
    payload.attemptID = AttemptID::make();
    payload.sessionID = UUID::random();
    return payload;
}

class CommitCounter : public TransactionObserver {
public:
    void databaseDidCommit(const TableSet&) override { ++commits; }
    void databaseWillStopObservations() override {}
    std::atomic<int> commits{0};
};

class WordPersistenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto deps = fixture.dependencies();
        deps.registerMigrations = [](DatabaseMigrator& migrator) {
            AppMigrations::registerMigrations(migrator, smallWordSet());
        };
        deps.applyMigrations = [](DatabasePool& pool, const DatabaseMigrator& migrator) {
            AppMigrations::migrate(pool, migrator);
        };
        manager = DatabaseManager::create(deps);
        manager->openDatabase(true);
    }
    void TearDown() override {
        KeystrokeStatistics::installTrigramAggregator({});
        Preferences::standard().remove(statistics_batch_queries::kReplayPersistenceEnabledKey);
        manager->shutdown();
    }

    WordPersistence persistence() {
        WordPersistence::Services services;
        services.checkWord = [this](const std::string& word, bool) -> std::optional<SpellCheckEngine::Verdict> {
            checkedWords.push_back(word);
            return verdict;
        };
        services.confirmMisspelling = [this](const std::string&) { return confirmsMisspelling; };
        services.rememberLearnedWord = [this](const std::string& word) { learned.push_back(word); };
        services.isLearnedWord = [](const std::string&) { return false; };
        services.isDictionaryWord = [this](const std::string& word) { return dictionary.contains(word); };
        services.observeTypedWord = [this](const std::string& word) { typedWords.push_back(word); };
        services.trackAppWord = [this](const std::optional<std::string>& app, const std::string& word) {
            trackedWords.push_back(app.value_or("-") + ":" + word);
        };
        services.observeUnmatchedWord = [this](const std::string& word, const std::optional<std::string>&) {
            unmatched.push_back(word);
        };
        services.primaryTypingLanguage = [this] { return primaryLanguage; };
        return WordPersistence(manager, services);
    }

    void execute(const std::string& sql) {
        manager->requireWriter()->write([&](Connection& db) { db.execute(sql); });
    }
    std::shared_ptr<CommitCounter> countCommits() {
        auto counter = std::make_shared<CommitCounter>();
        manager->requireWriter()->addTransactionObserver(counter);
        return counter;
    }

    std::string row(const std::string& sql) {
        return manager->requireReader()->read([&](Connection& db) {
            auto statement = db.prepare(sql);
            if (!statement.step()) return std::string("<no row>");
            std::string out;
            for (int i = 0; i < statement.columnCount(); ++i) {
                if (i) out += "|";
                out += statement.isNull(i) ? "NULL" : statement.columnText(i);
            }
            return out;
        });
    }

    // Four words queued through `writer` behind a write that holds `queue`'s
    // worker, so that they wait together; `release` lets them go. Each
    // completion adds "<word>:<its rows, as a reader sees them>" ("failed"
    // for a failed write).
    struct HeldBatch {
        std::promise<void> release;
        std::mutex mutex;
        std::condition_variable done;
        std::vector<std::string> completions;
        // Waits for the four completions, 10 s at most.
        bool completed() {
            std::unique_lock lock(mutex);
            return done.wait_for(lock, std::chrono::seconds(10), [&] { return completions.size() == 4; });
        }
    };
    std::shared_ptr<HeldBatch> queueHeldBatch(CapturePersistenceQueue& queue, WordPersistence& writer) {
        auto batch = std::make_shared<HeldBatch>();
        std::promise<void> entered;
        std::shared_future<void> released = batch->release.get_future().share();
        EXPECT_TRUE(queue.enqueueWordEventWrite(
            0,
            [&entered, released] {
                entered.set_value();
                released.wait();
                return QueueSignal::none;
            },
            {}));
        entered.get_future().wait();
        for (const std::string word : {"alpha", "bravo", "charlie", "delta"}) {
            auto payload = std::make_shared<WordPersistencePayload>(makePayload(word, word, word));
            EXPECT_TRUE(queue.enqueueWordEventWrite(
                0, [&writer, payload] { return writer.persistWord(*payload, "prose").signal; },
                [this, batch, word](QueueSignal signal) {
                    const std::string seen =
                        signal == QueueSignal::healthy
                            ? row("SELECT COUNT(*) FROM word_events WHERE final_word = '" + word + "'")
                            : "failed";
                    std::lock_guard lock(batch->mutex);
                    batch->completions.push_back(word + ":" + seen);
                    batch->done.notify_all();
                }));
        }
        return batch;
    }

    TempHome home;
    ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> manager;
    std::set<std::string> dictionary{"cat", "hello"};
    LanguageCode primaryLanguage = LanguageCode::english();
    std::optional<SpellCheckEngine::Verdict> verdict = SpellCheckEngine::Verdict{true, LanguageCode::english()};
    bool confirmsMisspelling = false;
    std::vector<std::string> checkedWords, learned, typedWords, trackedWords, unmatched;
};

TEST_F(WordPersistenceTest, ACorrectedWordIsStoredWithItsReplayAndStatisticsInOneGo) {
    const auto payload = makePayload("cst<<at", "cat", "cst");
    const auto outcome = persistence().persistWord(payload, "prose");

    ASSERT_EQ(outcome.signal, QueueSignal::healthy);
    ASSERT_TRUE(outcome.commit);
    const std::int64_t id = *outcome.commit->wordEventId;
    EXPECT_EQ(outcome.commit->intended, (std::vector<std::string>{"c", "a", "t"}));
    EXPECT_EQ(outcome.commit->typed, (std::vector<std::string>{"c", "s", "t"}));
    EXPECT_EQ(outcome.commit->keystrokes.size(), 7u);
    EXPECT_EQ(outcome.commit->attemptId, payload.attemptID);
    EXPECT_EQ(std::to_string(outcome.commit->committedAtMs),
              row("SELECT timestamp FROM word_events WHERE id = " + std::to_string(id)));

    EXPECT_EQ(row("SELECT first_attempt, final_word, was_corrected, was_misspelled, error_positions, error_keys, "
                  "intended_keys, error_types, duration_ms, is_real_word, typing_domain, classification_source, "
                  "event_source, attempt_id = '" + payload.attemptID.rawValue + "', classified_at_ms, "
                  "matched_language, trigram_aggregated_at_ms = timestamp FROM word_events"),
              R"(cst|cat|1|0|[1]|["s"]|["a"]|["substitution"]|720|1|prose|legacy_detect|passive|1|NULL|en|NULL)");
    EXPECT_EQ(row("SELECT word_event_id, hesitation_points, json_array_length(keystroke_sequence), "
                  "keystroke_sequence ->> '$[3].bs', keystroke_sequence ->> '$[0].key' FROM keystroke_replay"),
              std::to_string(id) + "|[]|7|1|c");
    EXPECT_EQ(row("SELECT SUM(total_presses), SUM(correct_presses) FROM key_stats_v2 "
                  "WHERE input_source_id = 'com.apple.keylayout.US'"),
              "5|4");  // c s t! a t: only the key right before the backspace counts as wrong
    // c→s, s→t (t erased), then a→t; no pair across the erasure.
    EXPECT_EQ(row("SELECT COUNT(*), SUM(error_count) FROM letter_transitions"), "3|1");
    EXPECT_EQ(row("SELECT total_words, correct_words, total_corrections, total_keystrokes, correction_keystrokes, "
                  "backspace_count FROM daily_stats"),
              "1|0|1|7|2|2");
    EXPECT_EQ(typedWords, (std::vector<std::string>{"cat"}));
    EXPECT_EQ(trackedWords, (std::vector<std::string>{"com.example.editor:cat"}));
}

TEST_F(WordPersistenceTest, TerminalWordsAreMaskedAndKeepNoKeystrokeDetail) {
    const auto payload = makePayload("ls<s", "ls", "ls", "com.apple.Terminal");
    const auto outcome = persistence().persistWord(payload, "prose");
    EXPECT_EQ(outcome.signal, QueueSignal::healthy);
    EXPECT_FALSE(outcome.commit);
    EXPECT_EQ(row("SELECT first_attempt, final_word, typing_domain, error_positions, error_types, is_real_word, "
                  "classified_at_ms = timestamp FROM word_events"),
              "\u2022\u2022|\u2022\u2022|terminal|NULL|NULL|0|1");
    EXPECT_EQ(row("SELECT (SELECT COUNT(*) FROM keystroke_replay), (SELECT COUNT(*) FROM key_stats_v2), "
                  "(SELECT COUNT(*) FROM letter_transitions), (SELECT COUNT(*) FROM finger_stats)"),
              "0|0|0|0");
    EXPECT_EQ(row("SELECT total_words, total_keystrokes, backspace_count FROM daily_stats"), "1|4|1");
    EXPECT_TRUE(checkedWords.empty());
    EXPECT_TRUE(typedWords.empty());
    EXPECT_TRUE(trackedWords.empty());
}

TEST_F(WordPersistenceTest, ARetryOfAStoredAttemptCountsAsStoredWithoutASecondRow) {
    const auto payload = makePayload("cst<<at", "cat", "cst");
    auto writer = persistence();
    const auto first = writer.persistWord(payload, "prose");
    ASSERT_TRUE(first.commit);

    // The first transaction committed; its retry hits the stored attempt id.
    const auto retry = writer.persistWord(payload, "prose");
    EXPECT_EQ(retry.signal, QueueSignal::healthy);
    ASSERT_TRUE(retry.commit);  // still unclassified: handed on again
    EXPECT_EQ(retry.commit->wordEventId, first.commit->wordEventId);
    EXPECT_EQ(retry.commit->committedAtMs, first.commit->committedAtMs);
    EXPECT_EQ(row("SELECT COUNT(*) FROM word_events"), "1");
    EXPECT_EQ(row("SELECT COUNT(*) FROM keystroke_replay"), "1");
    EXPECT_EQ(row("SELECT total_words, total_keystrokes FROM daily_stats"), "1|7");

    // Once classified, a retry hands nothing on.
    manager->requireWriter()->write([](Connection& db) { db.run("UPDATE word_events SET classified_at_ms = 1"); });
    const auto late = writer.persistWord(payload, "prose");
    EXPECT_EQ(late.signal, QueueSignal::healthy);
    EXPECT_FALSE(late.commit);
}

TEST_F(WordPersistenceTest, AFailureInsideTheTransactionLeavesNothingAndReportsTheDatabase) {
    KeystrokeStatistics::installTrigramAggregator(
        {[](const WordEvent&, Connection&) { throw DatabaseError(1, "disk I/O error"); }, {}});
    const auto outcome = persistence().persistWord(makePayload("hello", "hello", "hello"), "prose");
    EXPECT_EQ(outcome.signal, QueueSignal::unhealthy);
    EXPECT_FALSE(outcome.commit);
    EXPECT_EQ(row("SELECT (SELECT COUNT(*) FROM word_events), (SELECT COUNT(*) FROM keystroke_replay), "
                  "(SELECT COUNT(*) FROM key_stats_v2), (SELECT COUNT(*) FROM daily_stats)"),
              "0|0|0|0");

    manager->shutdown();
    EXPECT_EQ(persistence().persistWord(makePayload("hello", "hello", "hello"), "prose").signal, QueueSignal::unhealthy);
}

TEST_F(WordPersistenceTest, ReplayPreferenceOffKeepsTheWordAndItsStatistics) {
    Preferences::standard().set(statistics_batch_queries::kReplayPersistenceEnabledKey, false);
    const auto outcome = persistence().persistWord(makePayload("hello", "hello", "hello"), "prose");
    EXPECT_EQ(outcome.signal, QueueSignal::healthy);
    EXPECT_EQ(row("SELECT (SELECT COUNT(*) FROM word_events), (SELECT COUNT(*) FROM keystroke_replay), "
                  "(SELECT SUM(total_presses) FROM key_stats_v2), (SELECT error_positions FROM word_events), "
                  "(SELECT error_types FROM word_events)"),
              "1|0|5|[]|NULL");
}

TEST_F(WordPersistenceTest, SpellingIsSettledWithTheWrite) {
    // Another first language: stored as no real word, then recognised by the
    // spell checker and re-judged.
    primaryLanguage = *LanguageCode::make("de");
    verdict = SpellCheckEngine::Verdict{true, std::nullopt};
    auto writer = persistence();
    const auto recognised = writer.persistWord(makePayload("hallo", "hallo", "hallo"), "prose");
    const auto id = std::to_string(*recognised.commit->wordEventId);
    EXPECT_EQ(row("SELECT is_real_word, matched_language FROM word_events WHERE id = " + id), "1|de");

    // Not recognised and confirmed as a misspelling.
    primaryLanguage = LanguageCode::english();
    verdict = SpellCheckEngine::Verdict{false, std::nullopt};
    confirmsMisspelling = true;
    const auto misspelled = writer.persistWord(makePayload("hte", "hte", "hte"), "prose");
    EXPECT_EQ(row("SELECT is_real_word, was_misspelled FROM word_events WHERE id = " +
                  std::to_string(*misspelled.commit->wordEventId)),
              "0|1");
    EXPECT_EQ(row("SELECT misspelled_words FROM daily_stats"), "1");
    EXPECT_EQ(unmatched, (std::vector<std::string>{"hte"}));

    // Code and identifiers are never spell checked; all slots busy changes nothing.
    checkedWords.clear();
    writer.persistWord(makePayload("cat", "cat", "cat"), "code");
    verdict.reset();
    writer.persistWord(makePayload("hello", "hello", "hello"), "prose");
    EXPECT_EQ(checkedWords, (std::vector<std::string>{"hello"}));
    EXPECT_EQ(row("SELECT COUNT(*) FROM word_events WHERE final_word IN ('cat', 'hello') AND matched_language IS NULL"),
              "2");
}

// The spelling verdict is part of the word's one transaction; when its update
// fails, only the update is undone.
TEST_F(WordPersistenceTest, AWordAndItsSpellingAreOneTransactionAndAFailingSpellingUpdateKeepsTheWord) {
    // Trigrams are counted, so the word's stamp is written in the same transaction.
    KeystrokeStatistics::installTrigramAggregator({[](const WordEvent&, Connection&) {}, {}});
    auto writer = persistence();
    auto counter = countCommits();
    const auto stored = writer.persistWord(makePayload("hello", "hello", "hello"), "prose");
    EXPECT_EQ(counter->commits, 1);
    EXPECT_EQ(row("SELECT matched_language FROM word_events WHERE id = " + std::to_string(*stored.commit->wordEventId)),
              "en");

    execute("CREATE TRIGGER refuse_language BEFORE UPDATE OF matched_language ON word_events "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    counter->commits = 0;
    const auto kept = writer.persistWord(makePayload("cat", "cat", "cat"), "prose");
    EXPECT_EQ(kept.signal, QueueSignal::healthy);
    ASSERT_TRUE(kept.commit);
    EXPECT_EQ(counter->commits, 1);
    EXPECT_EQ(row("SELECT final_word, matched_language FROM word_events WHERE id = " +
                  std::to_string(*kept.commit->wordEventId)),
              "cat|NULL");
    EXPECT_EQ(row("SELECT total_words FROM daily_stats"), "2");
}

// The flight cap comes from the stored average flight (2.5 times it), read in
// the word's transaction; 200 ms when there is none.
TEST_F(WordPersistenceTest, TransitionFlightsAreCappedByTheStoredAverageFlight) {
    auto writer = persistence();
    writer.persistWord(makePayload("cat", "cat", "cat"), "prose");  // 120 ms flights, under the 500 ms cap
    EXPECT_EQ(row("SELECT CAST(sum_flight_ms AS INTEGER), flight_count FROM letter_transitions "
                  "WHERE from_char = 'c' AND to_char = 'a'"),
              "120|1");
    execute("INSERT INTO settings (key, value) VALUES ('user_avg_flight_ms', '40')");  // cap 100 ms
    writer.persistWord(makePayload("dog", "dog", "dog"), "prose");
    EXPECT_EQ(row("SELECT COALESCE(CAST(sum_flight_ms AS INTEGER), 0) < 120 FROM letter_transitions "
                  "WHERE from_char = 'd' AND to_char = 'o'"),
              "1");
}

// Words written inside a shared transaction: one commit for all, a failing
// word undone alone, and the word list hears of them only after the commit.
TEST_F(WordPersistenceTest, ASharedTransactionCommitsItsWordsOnceAndAFailingWordAlone) {
    execute("CREATE TRIGGER refuse_bad BEFORE INSERT ON word_events WHEN NEW.final_word = 'bad' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto writer = persistence();
    auto counter = countCommits();
    std::vector<WordPersistenceOutcome> outcomes;
    writer.sharedTransaction()([&] {
        for (const char* word : {"hello", "bad", "cat"}) {
            outcomes.push_back(writer.persistWord(makePayload(word, word, word), "prose"));
        }
        EXPECT_TRUE(typedWords.empty());
    });
    EXPECT_EQ(counter->commits, 1);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].signal, QueueSignal::healthy);
    EXPECT_EQ(outcomes[1].signal, QueueSignal::unhealthy);
    EXPECT_FALSE(outcomes[1].commit);
    EXPECT_EQ(outcomes[2].signal, QueueSignal::healthy);
    EXPECT_EQ(typedWords, (std::vector<std::string>{"hello", "cat"}));
    EXPECT_EQ(row("SELECT group_concat(final_word || ':' || COALESCE(matched_language, '-'), ',') FROM "
                  "(SELECT final_word, matched_language FROM word_events ORDER BY id)"),
              "hello:en,cat:en");
    EXPECT_EQ(row("SELECT total_words FROM daily_stats"), "2");
}

// A failure that takes the whole shared transaction with it: nothing of the
// batch is stored, later words do not write, and the caller hears of it.
TEST_F(WordPersistenceTest, ALostSharedTransactionStoresNothingAndThrows) {
    execute("CREATE TRIGGER lose_all BEFORE INSERT ON word_events WHEN NEW.final_word = 'gone' "
            "BEGIN SELECT RAISE(ROLLBACK, 'lost'); END");
    auto writer = persistence();
    std::vector<QueueSignal> signals;
    EXPECT_THROW(writer.sharedTransaction()([&] {
        for (const char* word : {"hello", "gone", "cat"}) {
            signals.push_back(writer.persistWord(makePayload(word, word, word), "prose").signal);
        }
    }),
                 DatabaseError);
    EXPECT_EQ(signals, (std::vector<QueueSignal>{QueueSignal::healthy, QueueSignal::unhealthy, QueueSignal::unhealthy}));
    EXPECT_TRUE(typedWords.empty());
    EXPECT_EQ(row("SELECT (SELECT COUNT(*) FROM word_events), (SELECT COUNT(*) FROM daily_stats)"), "0|0");
    // The writer is usable again afterwards.
    EXPECT_EQ(writer.persistWord(makePayload("cat", "cat", "cat"), "prose").signal, QueueSignal::healthy);
}

// Through the queue: words that wait together share one transaction, and each
// completion (what reports a word durable) comes when its row is committed,
// visible to a reader.
TEST_F(WordPersistenceTest, QueuedWordsAreCompletedOnlyOnceAReaderSeesThem) {
    auto writer = persistence();
    auto counter = countCommits();
    CapturePersistenceQueue::Options options;
    options.db = manager;
    options.wordBatchTransaction = writer.sharedTransaction();
    auto queue = CapturePersistenceQueue::create(std::move(options));

    const auto batch = queueHeldBatch(*queue, writer);
    counter->commits = 0;
    batch->release.set_value();
    ASSERT_TRUE(batch->completed());
    EXPECT_EQ(batch->completions, (std::vector<std::string>{"alpha:1", "bravo:1", "charlie:1", "delta:1"}));
    EXPECT_EQ(counter->commits, 1);
    queue->shutdown();
    EXPECT_TRUE(queue->drain(std::chrono::seconds(5), std::chrono::milliseconds(1)));
}


// Words written through the queue while the database's file layer fails.
class WordPersistenceFaultTest : public WordPersistenceTest {
protected:
    void TearDown() override {
        FaultInjection::disarm();
        if (queue) {
            queue->shutdown();
            EXPECT_TRUE(queue->drain(std::chrono::seconds(5), std::chrono::milliseconds(1)));
        }
        WordPersistenceTest::TearDown();
    }

    // Queues `word` and waits for its completion's signal.
    QueueSignal write(const std::string& word) {
        if (!queue) {
            CapturePersistenceQueue::Options options;
            options.db = manager;
            options.healthCheckRetryInterval = std::chrono::milliseconds(5);
            queue = CapturePersistenceQueue::create(std::move(options));
        }
        auto payload = std::make_shared<WordPersistencePayload>(makePayload(word, word, word));
        auto signal = std::make_shared<std::promise<QueueSignal>>();
        auto writer = std::make_shared<WordPersistence>(persistence());
        const bool admitted = queue->enqueueWordEventWrite(
            0, [writer, payload] { return writer->persistWord(*payload, "prose").signal; },
            [signal](QueueSignal s) { signal->set_value(s); });
        if (!admitted) return QueueSignal::none;
        auto future = signal->get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }
    // Waits until the queue takes words again after a failure.
    void awaitRecovery() {
        for (int i = 0; i < 1000 && queue->snapshot().isOverloaded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(queue->snapshot().isOverloaded);
    }
    std::string stored(const std::string& word) {
        return row("SELECT COUNT(*) FROM word_events WHERE final_word = '" + word + "'");
    }

    std::shared_ptr<CapturePersistenceQueue> queue;
};

// One failing write of the word's transaction, however the disk fails it:
// the retry stores the word once, with its replay and statistics, and the
// database is whole afterwards.
TEST_F(WordPersistenceFaultTest, AWriteThatFailsOnceIsRetriedAndStoredOnce) {
    const std::pair<FileFault, std::string> cases[] = {
        {FileFault::noSpace, "alpha"}, {FileFault::ioError, "bravo"}, {FileFault::shortWrite, "delta"}};
    for (const auto& [fault, word] : cases) {
        SCOPED_TRACE(word);
        FaultInjection::failNext(FileOperation::write, fault, 1, "tarnwick.sqlite");
        EXPECT_EQ(write(word), QueueSignal::healthy);
        EXPECT_EQ(stored(word), "1");
        EXPECT_EQ(row("SELECT COUNT(*) FROM keystroke_replay r JOIN word_events w ON w.id = r.word_event_id "
                      "WHERE w.final_word = '" + word + "'"),
                  "1");
    }
    EXPECT_EQ(queue->snapshot().wordRetryAttempts, 3);
    EXPECT_EQ(queue->snapshot().failedWordEvents, 0);
    EXPECT_EQ(row("SELECT total_words FROM daily_stats"), "3");
    EXPECT_EQ(row("PRAGMA integrity_check"), "ok");
}

// Words that waited together share one transaction, as the program writes
// them; the disk fails its commit: none of them is acknowledged before each is
// written again on its own, and each is stored once.
TEST_F(WordPersistenceFaultTest, ABatchWhoseCommitTheDiskFailsIsWrittenAgainWordByWord) {
    auto writer = persistence();
    CapturePersistenceQueue::Options options;
    options.db = manager;
    options.wordBatchTransaction = writer.sharedTransaction();
    queue = CapturePersistenceQueue::create(std::move(options));

    const auto batch = queueHeldBatch(*queue, writer);
    // The batch's pages reach the file only at its commit.
    FaultInjection::failNext(FileOperation::write, FileFault::noSpace, 1, "tarnwick.sqlite");
    const LogRingMark mark;
    batch->release.set_value();
    ASSERT_TRUE(batch->completed());
    EXPECT_EQ(batch->completions, (std::vector<std::string>{"alpha:1", "bravo:1", "charlie:1", "delta:1"}));
    EXPECT_EQ(row("SELECT COUNT(*), COUNT(DISTINCT attempt_id) FROM word_events"), "4|4");
    EXPECT_EQ(row("SELECT total_words FROM daily_stats"), "4");
    const auto lines = mark.linesSince();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("label=capture_persistence_queue.word_batch") != std::string::npos;
    })) << "the batch's commit never failed";
}

// A disk that stays full: the word is not acknowledged (its completion says
// the database failed, so nothing is handed on as stored), the loss is logged
// and counted, and once the disk has room the next word is stored.
TEST_F(WordPersistenceFaultTest, AWriteThatKeepsFailingIsReportedLostAndTheNextWordIsStoredAfterwards) {
    EXPECT_EQ(write("before"), QueueSignal::healthy);
    const LogRingMark mark;
    FaultInjection::failNext(FileOperation::write, FileFault::noSpace, FaultInjection::kUntilDisarmed,
                             "tarnwick.sqlite");
    EXPECT_EQ(write("lost"), QueueSignal::unhealthy);
    FaultInjection::disarm();

    const auto lines = mark.linesSince();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("failed_to_persist_word") != std::string::npos;
    }));
    EXPECT_EQ(queue->snapshot().failedWordEvents, 1);
    EXPECT_EQ(stored("lost"), "0");
    EXPECT_EQ(row("SELECT COUNT(*) FROM keystroke_replay"), "1");

    awaitRecovery();
    EXPECT_EQ(write("after"), QueueSignal::healthy);
    EXPECT_EQ(stored("before") + stored("after"), "11");
    EXPECT_EQ(row("SELECT total_words FROM daily_stats"), "2");
    EXPECT_EQ(row("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace tarnwick::test
