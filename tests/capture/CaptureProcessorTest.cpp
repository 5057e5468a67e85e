#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "tests/capture/WordKeyScript.hpp"
#include "capture/CaptureProcessor.hpp"
#include "capture/SessionBoundaryTimeSource.hpp"
#include "diagnostics/AppLog.hpp"
#include "models/DatabaseManager.hpp"
#include "models/migrations/AppMigrations.hpp"
#include "models/records/TypingBurst.hpp"
#include "platform/fake/FakeActiveWindowMonitor.hpp"
#include "shared/Formatters.hpp"
#include "shared/Preferences.hpp"
#include "tests/support/LogRingMark.hpp"
#include "tests/support/ManagerTestSupport.hpp"
#include "tests/support/MigrationTestSupport.hpp"

namespace tarnwick {
namespace {

using WriteSignal = CaptureWriteQueue::Signal;
using namespace std::chrono_literals;

// The log ring as the running test found it (earlier tests may have filled it).
std::optional<test::LogRingMark> processorLogMark;

std::size_t processorLogCount(std::string_view event) {
    std::size_t n = 0;
    for (const auto& line : processorLogMark->linesSince()) n += line.find(event) != std::string::npos;
    return n;
}

// A persistence queue that holds its writes until the test runs them.
class HeldWriteQueue final : public CaptureWriteQueue {
public:
    struct Write {
        bool isWord = false;
        Operation operation;
        Completion completion;
    };

    bool enqueueWordEventWrite(std::int64_t, Operation operation, Completion completion) override {
        return admit({true, std::move(operation), std::move(completion)}, counters_.rejectedWordEvents);
    }
    bool enqueueBurstWrite(std::int64_t, Operation operation) override {
        return admit({false, std::move(operation), {}}, counters_.rejectedBursts);
    }
    void shutdown() override {
        std::lock_guard lock(mutex_);
        accepts_ = false;
    }
    std::int64_t pendingWriteCount() const override {
        std::lock_guard lock(mutex_);
        return static_cast<std::int64_t>(writes_.size());
    }
    bool drain(std::chrono::milliseconds timeout, std::chrono::milliseconds) override {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return writes_.empty(); });
    }
    Counters counters() const override {
        std::lock_guard lock(mutex_);
        return counters_;
    }

    // Runs the write at `index` (a word write once more after `unhealthy`).
    WriteSignal run(std::size_t index = 0) {
        Write write;
        {
            std::lock_guard lock(mutex_);
            write = std::move(writes_.at(index));
            writes_.erase(writes_.begin() + static_cast<std::ptrdiff_t>(index));
        }
        WriteSignal signal = write.operation();
        if (signal == WriteSignal::unhealthy && write.isWord) signal = write.operation();
        if (write.completion) write.completion(signal);
        {
            std::lock_guard lock(mutex_);
            if (signal == WriteSignal::unhealthy) ++(write.isWord ? counters_.failedWordEvents : counters_.failedBursts);
        }
        changed_.notify_all();
        return signal;
    }
    void runAll() {
        while (pendingWriteCount() > 0) run();
    }
    std::size_t capacity = 100;

private:
    bool admit(Write write, std::int64_t& rejected) {
        std::lock_guard lock(mutex_);
        if (!accepts_) {
            ++counters_.rejectedDuringShutdown;
            return false;
        }
        if (writes_.size() >= capacity) {
            ++rejected;
            return false;
        }
        writes_.push_back(std::move(write));
        return true;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Write> writes_;
    bool accepts_ = true;
    Counters counters_;
};

// Wall clock and monotonic ticks moved together by the test; timers fire on
// the test thread, as they would on the main thread.
class ManualClock final : public SessionBoundaryTimeSource {
public:
    explicit ManualClock(std::int64_t wallAtZeroMs) : wallAtZeroMs_(wallAtZeroMs) {}
    std::int64_t nowEpochMs() override { return wallAtZeroMs_ + static_cast<std::int64_t>(ticks.load() / 1'000'000); }
    std::unique_ptr<SessionBoundaryTimerToken> schedule(double seconds, std::function<void()> callback) override {
        std::lock_guard lock(mutex_);
        const int id = nextId_++;
        timers_[id] = {ticks.load() + static_cast<std::uint64_t>(seconds * 1e9), std::move(callback)};
        struct Token final : SessionBoundaryTimerToken {
            ManualClock* clock;
            int id;
            void cancel() override {
                std::lock_guard lock(clock->mutex_);
                clock->timers_.erase(id);
            }
        };
        auto token = std::make_unique<Token>();
        token->clock = this;
        token->id = id;
        return token;
    }
    // Moves time to `ms` and fires what came due.
    void advanceToMs(double ms) {
        const auto target = static_cast<std::uint64_t>(ms * 1e6);
        for (;;) {
            std::function<void()> due;
            {
                std::lock_guard lock(mutex_);
                auto next = timers_.end();
                for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                    if (it->second.first <= target && (next == timers_.end() || it->second.first < next->second.first)) {
                        next = it;
                    }
                }
                if (next == timers_.end()) break;
                ticks = std::max(ticks.load(), next->second.first);
                due = std::move(next->second.second);
                timers_.erase(next);
            }
            due();
        }
        ticks = std::max(ticks.load(), target);
    }
    std::size_t pendingTimers() {
        std::lock_guard lock(mutex_);
        return timers_.size();
    }
    std::size_t dueTimers() {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [&](const auto& timer) {
            return timer.second.first <= ticks.load();
        }));
    }
    std::atomic<std::uint64_t> ticks{0};

private:
    std::int64_t wallAtZeroMs_;
    std::mutex mutex_;
    std::map<int, std::pair<std::uint64_t, std::function<void()>>> timers_;
    int nextId_ = 1;
};

// The first millisecond of a local day, a little after `from`.
std::int64_t nextLocalMidnightMs(std::int64_t from) {
    const auto day = [](std::int64_t ms) {
        return formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
    };
    std::int64_t lo = from, hi = from + 86'400'000 * 2;
    const std::string first = day(lo);
    while (hi - lo > 1) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        (day(mid) == first ? lo : hi) = mid;
    }
    return hi;
}

class CaptureProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        processorLogMark.emplace();
        auto deps = fixture.dependencies();
        AppMigrations::install(deps, test::smallWordSet());
        db = DatabaseManager::create(deps);
        db->openDatabase(true);
        processor = makeProcessor();
    }
    void TearDown() override { processor.reset(); }

    std::shared_ptr<CaptureProcessor> makeProcessor() {
        CaptureProcessor::Dependencies deps;
        deps.db = db;
        deps.persistenceQueue = queue;
        deps.timers = &clock;
        deps.windows = &windows;
        deps.nowTicks = [this] { return clock.ticks.load(); };
        deps.domainClassifierHook = [this](const std::optional<std::string>&, const std::string&) {
            ++domainCalls;
            return std::string("prose");
        };
        deps.wordWrite = [this](const WordPersistencePayload& payload, const std::string&) {
            std::lock_guard lock(mutex);
            written.push_back(payload);
            if (failNextWrites > 0) {
                --failNextWrites;
                return WordPersistenceOutcome{WriteSignal::unhealthy, std::nullopt};
            }
            WordCommit commit;
            commit.attemptId = payload.attemptID;
            commit.intended = text::characters(payload.currentBuffer);
            commit.typed = text::characters(payload.originalBuffer);
            commit.hadCorrections = true;
            commit.sessionId = payload.sessionID;
            return WordPersistenceOutcome{WriteSignal::healthy, commit};
        };
        deps.classify = [this](const ErrorClassifier::Characters& typed, const ErrorClassifier::Characters& intended,
                               const std::optional<ErrorClassifier::Characters>& lookahead,
                               ErrorClassifier::ClassificationSignal) {
            // A slow classification: the drain's budget is real time.
            if (classifyDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(classifyDelayMs.load()));
            std::lock_guard lock(mutex);
            classified.push_back(test::joined(intended) + (lookahead ? "|" + test::joined(*lookahead) : ""));
            (void)typed;
            return std::vector<ErrorClassifier::ErrorType>{};
        };
        deps.errorTypeStatistics.applyDaily = [](const std::string&, const std::string&,
                                                 const std::vector<ErrorClassifier::ErrorType>&, Connection&) {};
        deps.errorTypeStatistics.applyKeyStats = [](std::int64_t, Connection&) {};
        deps.isClassificationFinalizeDisabled = [] { return false; };
        return CaptureProcessor::create(std::move(deps));
    }

    // Sends the script's events at their times, moving the clock with them.
    void type(const std::string& script, double stepMs = 100.0) {
        const double start = static_cast<double>(clock.ticks.load()) / 1e6 + stepMs;
        for (const auto& event : test::keyScript(script, stepMs, start)) {
            clock.advanceToMs(static_cast<double>(event.timestamp) / 1e6);
            processor->enqueueKeystroke(event);
        }
        settle();
    }
    // The same without waiting for the processing queue.
    void send(const std::string& script, double stepMs = 100.0) {
        const double start = static_cast<double>(clock.ticks.load()) / 1e6 + stepMs;
        for (const auto& event : test::keyScript(script, stepMs, start)) {
            clock.advanceToMs(static_cast<double>(event.timestamp) / 1e6);
            processor->enqueueKeystroke(event);
        }
    }
    void settle() { processor->syncOnProcessingQueue([] {}); }
    // Lets `ms` of idle time pass: timers fire, and a timer re-armed by the
    // processing queue for the rest of an idle stretch fires too when due.
    void idleFor(double ms) {
        const double target = static_cast<double>(clock.ticks.load()) / 1e6 + ms;
        do {
            clock.advanceToMs(target);
            settle();
        } while (clock.dueTimers() > 0);
    }
    // The hand-off chain has run everything appended so far.
    void settleHandoffs() { processor->appendPipelineHandoff([] {}).wait(); }

    std::vector<TypingBurst> bursts() {
        return db->requireReader()->read(
            [](Connection& c) { return fetchRecords<TypingBurst>(c, "SELECT * FROM typing_bursts ORDER BY id"); });
    }
    std::vector<std::string> writtenWords() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& p : written) out.push_back(p.currentBuffer);
        return out;
    }
    std::vector<std::string> classifiedWords() {
        std::lock_guard lock(mutex);
        return classified;
    }

    test::TempHome home;
    test::ManagerFixture fixture;
    std::shared_ptr<DatabaseManager> db;
    std::shared_ptr<HeldWriteQueue> queue = std::make_shared<HeldWriteQueue>();
    ManualClock clock{nextLocalMidnightMs(1'760'000'000'000) - 10'000};  // ten seconds before a local midnight
    FakeActiveWindowMonitor windows;
    std::shared_ptr<CaptureProcessor> processor;
    std::atomic<int> domainCalls{0};
    int failNextWrites = 0;
    std::atomic<int> classifyDelayMs{0};
    std::mutex mutex;
    std::vector<WordPersistencePayload> written;
    std::vector<std::string> classified;
};

TEST_F(CaptureProcessorTest, BurstClosedByAGapEndsAndIsDatedAtItsLastKeyDown) {
    // Ten letters over 2 s ending a second before midnight, then the next key
    // 6 s later, in the new day.
    clock.advanceToMs(7000.0 - 2000.0 / 9.0);
    type("abcdefghij", 2000.0 / 9.0);
    const std::int64_t lastKeyWall = clock.nowEpochMs();
    clock.advanceToMs(15000.0);
    type("k", 100.0);
    ASSERT_EQ(queue->pendingWriteCount(), 1);
    queue->runAll();
    const auto rows = bursts();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].charCount, 10);
    EXPECT_NEAR(rows[0].wpm, 60.0, 1e-6);
    EXPECT_NEAR(rows[0].endTs, lastKeyWall, 1);  // whole milliseconds
    EXPECT_NEAR(rows[0].startTs, rows[0].endTs - 2000, 1);
    EXPECT_EQ(rows[0].date, formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(lastKeyWall))));
    EXPECT_NE(rows[0].date, formatDayKey(std::chrono::system_clock::time_point(std::chrono::milliseconds(clock.nowEpochMs()))));
    EXPECT_EQ(rows[0].inputSourceId, "com.apple.keylayout.US");
}

TEST_F(CaptureProcessorTest, BurstsQualifyByCountDurationAndRate) {
    struct Case {
        const char* name;
        const char* script;
        double spanMs;  // first to last key-down
        bool written;
        std::int64_t charCount;
    };
    const std::vector<Case> cases = {
        {"nine characters", "abcdefghi", 2000, false, 0},
        {"under a millisecond", "abcdefghij", 0.5, false, 0},
        {"over 250 WPM", "abcdefghij", 479.8, false, 0},
        {"exactly 250 WPM", "abcdefghij", 480, true, 10},
        {"backspace, Return and arrows extend but do not count", "abc⌫de⏎fg←hij", 3000, true, 10},
    };
    for (const auto& c : cases) {
        auto events = test::keyScript(c.script, 10.0, static_cast<double>(clock.ticks.load()) / 1e6 + 10);
        events.back().timestamp = events.front().timestamp + static_cast<std::uint64_t>(c.spanMs * 1e6);
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            events[i].timestamp = events.front().timestamp + i * (events.back().timestamp - events.front().timestamp) /
                                                                 (events.size() - 1);
        }
        for (const auto& event : events) {
            clock.advanceToMs(static_cast<double>(event.timestamp) / 1e6);
            processor->enqueueKeystroke(event);
        }
        processor->requestBurstFlush();
        settle();
        const std::size_t before = bursts().size();
        queue->runAll();
        const auto rows = bursts();
        ASSERT_EQ(rows.size(), before + (c.written ? 1 : 0)) << c.name;
        if (c.written) {
            EXPECT_EQ(rows.back().charCount, c.charCount) << c.name;
        }
        clock.advanceToMs(static_cast<double>(clock.ticks.load()) / 1e6 + 10000);
    }
}

TEST_F(CaptureProcessorTest, DiscontinuitiesCloseTheBurstAndDropTheWordInProgress) {
    type("abcdefghi");  // nine: too few to store
    processor->handleInputDiscontinuity(CaptureInputDiscontinuity::contextTransition);
    type("j");
    processor->requestBurstFlush();
    settle();
    queue->runAll();
    EXPECT_TRUE(bursts().empty());
    EXPECT_TRUE(writtenWords().empty());

    // A dropped segment: the rest of "hello" is not a word.
    type(" hel");
    processor->handleInputDiscontinuity(CaptureInputDiscontinuity::droppedTextSegment);
    type("lo world ");
    // Keys lost, then a new context before their word's end reached the
    // pipeline: the word typed after it is a word.
    type("sec");
    processor->handleInputDiscontinuity(CaptureInputDiscontinuity::droppedTextSegment);
    processor->handleInputDiscontinuity(CaptureInputDiscontinuity::contextTransition);
    type("next ");
    queue->runAll();
    EXPECT_EQ(writtenWords(), (std::vector<std::string>{"j", "world", "next"}));
}

// Key events that wait while the processing thread is busy are taken as one
// group, but work posted between them still comes between them.
TEST_F(CaptureProcessorTest, KeyEventsHandedOverInGroupsKeepTheirOrderAroundOtherWork) {
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::thread busy([&] {
        processor->syncOnProcessingQueue([&] {
            entered.set_value();
            released.wait();
        });
    });
    entered.get_future().wait();
    send(" hel");
    processor->handleInputDiscontinuity(CaptureInputDiscontinuity::droppedTextSegment);
    send("lo big world ");
    release.set_value();
    busy.join();
    settle();
    queue->runAll();
    EXPECT_EQ(writtenWords(), (std::vector<std::string>{"big", "world"}));
}

TEST_F(CaptureProcessorTest, SessionRotatesOnceAfterThirtyIdleSecondsAndOnFocusChanges) {
    type("one ");
    EXPECT_EQ(clock.pendingTimers(), 1u);
    idleFor(30'000);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    idleFor(90'000);  // not re-armed without a key
    type("two ");
    ActiveWindow other;
    other.windowId = 7;
    other.processId = 42;
    other.applicationId = "org.example.other";
    windows.activate(other);
    settle();
    type("three ");
    queue->runAll();
    std::lock_guard lock(mutex);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_NE(written[0].sessionID, written[1].sessionID);
    EXPECT_NE(written[1].sessionID, written[2].sessionID);
}

// The idle stretch runs from the last key-down: keys 20 s apart never rotate,
// 30 s without a key does, once.
TEST_F(CaptureProcessorTest, TheIdleStretchStartsAtTheLastKeyDown) {
    type("one ");
    idleFor(20'000);
    type("two ");
    idleFor(20'000);
    type("three ");
    EXPECT_EQ(clock.pendingTimers(), 1u);
    idleFor(29'000);
    type("four ");
    idleFor(30'000);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    type("five ");
    queue->runAll();
    std::lock_guard lock(mutex);
    ASSERT_EQ(written.size(), 5u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(written[i].sessionID, written[0].sessionID) << i;
    EXPECT_NE(written[4].sessionID, written[3].sessionID);
}

TEST_F(CaptureProcessorTest, WordsReachClassificationInFinishingOrderAfterTheirWrites) {
    type("ab⌫c de⌫f ");  // A "ac", B "df"
    ASSERT_EQ(queue->pendingWriteCount(), 2);
    EXPECT_EQ(queue->run(1), WriteSignal::healthy);  // B's write finishes first
    // A's hand-off holds the chain until A is stored.
    EXPECT_EQ(processor->appendPipelineHandoff([] {}).wait_for(100ms), std::future_status::timeout);
    EXPECT_TRUE(classifiedWords().empty());
    queue->run(0);
    processor->appendPipelineHandoff([] {}).wait();
    EXPECT_EQ(classifiedWords(), std::vector<std::string>{"ac|df"});

    // A session flush comes after the words before it and before the words after it.
    processor->dispatchInterruption(CaptureProcessor::Interruption::focusedWindowChanged);
    type("gh⌫i ");
    queue->runAll();
    settleHandoffs();
    EXPECT_EQ(classifiedWords(), (std::vector<std::string>{"ac|df", "df"}));
    ASSERT_EQ(processor->classificationPipeline().pendingCommits().size(), 1u);
    EXPECT_EQ(test::joined(processor->classificationPipeline().pendingCommits()[0].intended), "gi");
}

TEST_F(CaptureProcessorTest, RefusedFailedAndOverlongWordsReleaseNothingAndHoldNothingUp) {
    // Edits and abandoned words are never written.
    type("ab⌫⌫ cd⇧←⌫ ");
    EXPECT_EQ(queue->pendingWriteCount(), 0);

    queue->capacity = 0;
    type("lost ");
    EXPECT_EQ(processorLogCount("capture_persistence_rejected_a_completed_word_capture_is_fail_closed"), 1u);
    queue->capacity = 100;

    // Fails once, then succeeds on its retry: one domain decision, commit released.
    failNextWrites = 1;
    type("retried ");
    queue->runAll();
    EXPECT_EQ(domainCalls.load(), 1);
    EXPECT_EQ(writtenWords(), (std::vector<std::string>{"retried", "retried"}));

    // More than 45 characters: not written, nothing handed on.
    type(std::string(46, 'x') + " " + std::string(45, 'y') + " ");
    queue->runAll();
    EXPECT_EQ(writtenWords().back(), std::string(45, 'y'));
    EXPECT_EQ(writtenWords().size(), 3u);
    settleHandoffs();
    EXPECT_EQ(classifiedWords(), (std::vector<std::string>{"retried|" + std::string(45, 'y')}));
}

TEST_F(CaptureProcessorTest, ShutdownDrainStopsInputWritesTheBurstAndFlushesClassification) {
    type("abcdefghijkl mn⌫o ");
    std::thread worker([this] {
        std::this_thread::sleep_for(50ms);  // the drain must wait this long for the queue: it measures it
        queue->runAll();
    });
    const auto report = processor->drainForShutdown(3000ms);
    worker.join();
    EXPECT_TRUE(report.didDrain);
    EXPECT_EQ(report.pendingBefore, 3);  // two words and the burst
    EXPECT_EQ(report.pendingAfter, 0);
    EXPECT_EQ(bursts().size(), 1u);
    EXPECT_EQ(classifiedWords(), (std::vector<std::string>{"abcdefghijkl|mo", "mo"}));
    EXPECT_GE(report.durationMilliseconds, 40);

    // Input after the drain is dropped and arms no timer.
    const auto timersBefore = clock.pendingTimers();
    type("late ");
    EXPECT_EQ(queue->pendingWriteCount(), 0);
    EXPECT_EQ(clock.pendingTimers(), timersBefore);
    EXPECT_EQ(report.droppedCount, 0);
}

TEST_F(CaptureProcessorTest, ShutdownDrainReportsWhatDidNotFitTheBudget) {
    type("stuck ");
    const auto report = processor->drainForShutdown(100ms);
    EXPECT_FALSE(report.didDrain);
    EXPECT_EQ(report.pendingBefore, 1);
    EXPECT_EQ(report.pendingAfter, 1);
    EXPECT_TRUE(classifiedWords().empty());  // no final flush without an empty queue
    queue->runAll();

}

TEST_F(CaptureProcessorTest, ShutdownDrainGivesTheFinalFlushOnlyWhatIsLeftOfTheBudget) {
    classifyDelayMs = 400;
    type("ab⌫c de⌫f ");
    queue->runAll();
    const auto report = processor->drainForShutdown(150ms);
    EXPECT_EQ(report.pendingAfter, 0);
    EXPECT_FALSE(report.didDrain);
}

TEST(CaptureProcessorStaticsTest, AwaitCompletionAndCapturePreferences) {
    std::promise<void> never;
    EXPECT_FALSE(CaptureProcessor::awaitCompletion(never.get_future().share(), 0ms));
    std::promise<void> soon;
    auto future = soon.get_future().share();
    std::thread finisher([&] {
        std::this_thread::sleep_for(10ms);  // most likely while the wait runs; before it passes too
        soon.set_value();
    });
    EXPECT_TRUE(CaptureProcessor::awaitCompletion(future, 5000ms));
    finisher.join();

    test::TempDir dir;
    Preferences preferences(dir.path() / "preferences.json");
    EXPECT_TRUE(CaptureProcessor::readCaptureEnabledPreference(preferences));
    preferences.set("captureEnabled", "true");
    EXPECT_FALSE(CaptureProcessor::readCaptureEnabledPreference(preferences));
    preferences.set("captureEnabled", false);
    EXPECT_FALSE(CaptureProcessor::readCaptureEnabledPreference(preferences));
    preferences.set("replayPersistenceEnabled", false);
    EXPECT_FALSE(CaptureProcessor::readReplayPersistenceEnabledPreference(preferences));
}

}  // namespace
}  // namespace tarnwick
