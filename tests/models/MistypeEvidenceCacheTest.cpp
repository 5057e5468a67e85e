#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "diagnostics/PerformanceTelemetry.hpp"
#include "models/queries/MistypeEvidenceQueries.hpp"
#include "shared/CancellationError.hpp"
#include "tests/support/ManagerTestSupport.hpp"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
using Target = mistype_evidence_queries::MistypeEvidenceTarget;
using Revision = mistype_evidence_queries::MistypeEvidenceRevision;
using Pairs = mistype_evidence_queries::MistypePairsByTarget;

namespace {

const std::vector<Target> kTargets = {{"t1", Target::Kind::bigram, "th"}, {"t2", Target::Kind::word, "the"}};

// A loader that counts its runs and can be held until released.
class MistypeEvidenceCacheTest : public ::testing::Test, public ManagerFixture {
protected:
    void SetUp() override {
        auto deps = dependencies();
        deps.loadMistypeEvidence = [this](DatabaseManager&, const std::string& source,
                                          const std::vector<Target>& targets, const Revision& revision,
                                          std::stop_token stop) {
            ++loads_;
            if (hold_) {
                started_.set_value();
                release_.wait();
            }
            if (stop.stop_requested() && !ignoreStop_) throw CancellationError();
            if (fail_) throw DatabaseError(1, "evidence query failed");
            Pairs pairs;
            pairs[targets.front().id] = {{source + "-" + std::to_string(revision.value), targets.front().value}};
            return pairs;
        };
        manager_ = DatabaseManager::create(deps);
    }
    Pairs load(const std::string& source, std::vector<Target> targets = kTargets, Revision revision = {1, 100}) {
        return manager_->loadMistypeEvidence(source, targets, revision);
    }

    std::shared_ptr<DatabaseManager> manager_;
    std::atomic<int> loads_{0};
    bool hold_ = false;
    bool fail_ = false;
    bool ignoreStop_ = false;  // a query that finishes although asked to stop
    std::promise<void> started_;
    std::shared_future<void> release_;
};

TEST_F(MistypeEvidenceCacheTest, CachedPerKeyAndRevision) {
    const auto first = load("us");
    EXPECT_EQ(first.at("t1")[0].mistyped, "us-1");
    EXPECT_EQ(load("us"), first);
    EXPECT_EQ(loads_, 1);

    load("us", kTargets, {2, 100});          // another revision: another load
    load("us", kTargets, {2, 200});          // another window too
    load("us", {kTargets[1], kTargets[0]});  // the same targets in another order are another key
    EXPECT_EQ(loads_, 4);
}

TEST_F(MistypeEvidenceCacheTest, TheSeventeenthKeyEmptiesTheCacheDownToItself) {
    for (int i = 0; i < 16; ++i) load("source" + std::to_string(i));
    EXPECT_EQ(manager_->mistypeEvidenceCacheSize(), 16u);
    load("source16");
    EXPECT_EQ(manager_->mistypeEvidenceCacheSize(), 1u);
    const int before = loads_;
    load("source16");
    EXPECT_EQ(loads_, before);
}

TEST_F(MistypeEvidenceCacheTest, ConcurrentRequestsShareOneLoad) {
    const auto coalesced = [] {
        const auto counters = PerformanceTelemetry::snapshot().counters;
        const auto found = counters.find("training_mistype_evidence.load_coalesced");
        return found == counters.end() ? std::int64_t(0) : found->second;
    };
    const auto coalescedBefore = coalesced();
    hold_ = true;
    std::promise<void> release;
    release_ = release.get_future().share();
    auto started = started_.get_future();
    auto first = std::async(std::launch::async, [&] { return load("us"); });
    started.wait();
    auto second = std::async(std::launch::async, [&] { return load("us"); });
    // The second request counts itself as coalesced once it has joined the running load.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (coalesced() == coalescedBefore && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(coalesced(), coalescedBefore + 1);
    release.set_value();
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(loads_, 1);
}

TEST_F(MistypeEvidenceCacheTest, AFailedLoadLeavesNothingBehind) {
    fail_ = true;
    EXPECT_THROW(load("us"), DatabaseError);
    EXPECT_EQ(manager_->mistypeEvidenceCacheSize(), 0u);
    fail_ = false;
    load("us");
    EXPECT_EQ(loads_, 2);
}

TEST_F(MistypeEvidenceCacheTest, ALoadBegunBeforeCancellationNeverStoresItsResult) {
    for (bool ignoreStop : {false, true}) {
        SCOPED_TRACE(ignoreStop ? "query finishes anyway" : "query stops");
        ignoreStop_ = ignoreStop;
        loads_ = 0;
        started_ = std::promise<void>();
        load("other");
        hold_ = true;
        std::promise<void> release;
        release_ = release.get_future().share();
        auto started = started_.get_future();
        auto running = std::async(std::launch::async, [&] { return load("us"); });
        started.wait();
        manager_->cancelMistypeEvidenceLoads();
        EXPECT_EQ(manager_->mistypeEvidenceCacheSize(), 0u);
        release.set_value();
        if (ignoreStop) {
            EXPECT_EQ(running.get().at("t1")[0].mistyped, "us-1");  // its caller still gets the value
        } else {
            EXPECT_THROW(running.get(), CancellationError);
        }
        EXPECT_EQ(manager_->mistypeEvidenceCacheSize(), 0u);
        hold_ = false;
        load("us");
        EXPECT_EQ(loads_, 3);
        manager_->cancelMistypeEvidenceLoads();
    }
}

}  // namespace
