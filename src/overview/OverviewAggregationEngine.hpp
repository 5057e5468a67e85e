#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "overview/OverviewData.hpp"

namespace tarnwick {

class Preferences;

// The checkpoint of the aggregation engine: five numbers that let the event
// numbering survive a restart.
struct OverviewAggregationPersistedState {
    std::int64_t schemaVersion = 1;
    std::uint64_t invalidationEpoch = 0;
    std::uint64_t lastAppliedSequence = 0;
    std::uint64_t checksum = 0;
    std::int64_t updatedAtMs = 0;
    bool operator==(const OverviewAggregationPersistedState&) const = default;
};

// Per-day totals an event may carry; kept and checksummed, never shown.
struct OverviewDayAggregate {
    std::string dayKey;
    std::int64_t words = 0;
    std::int64_t totalKeystrokes = 0;
    std::int64_t correctionKeystrokes = 0;
    std::int64_t burstChars = 0;
    double weightedWpmNumerator = 0;
    bool operator==(const OverviewDayAggregate&) const = default;
};

struct OverviewAggregationEvent {
    std::uint64_t sequence = 0;
    std::set<OverviewTimeRange> changedRanges;
    std::vector<OverviewDayAggregate> changedDays;
    std::map<OverviewTimeRange, OverviewData> rangeOverrides;  // ranges whose new value the sender has
    bool requiresFullRebuild = false;
    std::string reason;
};

class OverviewAggregationError : public std::runtime_error {
public:
    enum class Kind { outOfOrderEvent, schemaMismatch, invariantFailure };
    static OverviewAggregationError outOfOrder(std::uint64_t expected, std::uint64_t received);
    static OverviewAggregationError invariant(std::string reason);
    Kind kind() const { return kind_; }
    std::uint64_t expected() const { return expected_; }
    std::uint64_t received() const { return received_; }
    const std::string& reason() const { return reason_; }
    bool operator==(const OverviewAggregationError& other) const {
        return kind_ == other.kind_ && expected_ == other.expected_ && received_ == other.received_ &&
               reason_ == other.reason_;
    }

private:
    OverviewAggregationError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind_;
    std::uint64_t expected_ = 0, received_ = 0;
    std::string reason_;
};

// Where the checkpoint is kept.
class OverviewAggregationStateStore {
public:
    virtual ~OverviewAggregationStateStore() = default;
    virtual std::optional<OverviewAggregationPersistedState> load() = 0;
    virtual void save(const OverviewAggregationPersistedState& state) = 0;
    virtual void clear() = 0;
};

// The checkpoint as one preferences value; an unreadable value reads as none.
class OverviewAggregationPreferencesStore final : public OverviewAggregationStateStore {
public:
    static constexpr const char* kKey = "overview_aggregation_state_v1";
    explicit OverviewAggregationPreferencesStore(Preferences* preferences = nullptr) : preferences_(preferences) {}
    std::optional<OverviewAggregationPersistedState> load() override;
    void save(const OverviewAggregationPersistedState& state) override;
    void clear() override;

private:
    Preferences& preferences() const;
    Preferences* preferences_;
};

// The overview of the four ranges in memory, advanced by numbered events:
// each event has only the ranges it names rebuilt through the partial loader
// and merged into the ones already held. Thread-safe: one mutex guards the
// state, and calls run one at a time. The loaders are called on the calling
// thread, which must not be the GUI thread.
class OverviewAggregationEngine {
public:
    static constexpr std::int64_t schemaVersion = 1;

    using CanonicalLoader = std::function<OverviewSnapshot()>;
    using PartialLoader = std::function<std::map<OverviewTimeRange, OverviewData>(const std::set<OverviewTimeRange>&)>;

    struct StateMetrics {
        std::int64_t schemaVersion = 1;
        std::uint64_t invalidationEpoch = 0;
        std::uint64_t lastAppliedSequence = 0;
        std::uint64_t checksum = 0;
        bool hasState = false;
        std::int64_t dayAggregateCount = 0;
        std::int64_t rangeCount = 0;
        bool operator==(const StateMetrics&) const = default;
    };

    OverviewAggregationEngine(std::shared_ptr<OverviewAggregationStateStore> stateStore, CanonicalLoader canonical,
                              PartialLoader partial, std::function<std::int64_t()> nowMs = {});

    OverviewSnapshot apply(const OverviewAggregationEvent& event);
    StateMetrics hydratedStateMetrics();
    StateMetrics seed(const OverviewSnapshot& snapshot, const std::string& reason,
                      std::optional<std::uint64_t> sequence = std::nullopt);

    static std::uint64_t stateChecksum(const std::map<OverviewTimeRange, OverviewData>& ranges,
                                       const std::map<std::string, OverviewDayAggregate>& days);
    static void validateSnapshot(const OverviewSnapshot& snapshot);

private:
    struct State {
        OverviewSnapshot snapshot;
        std::map<std::string, OverviewDayAggregate> dayAggregates;
        OverviewAggregationPersistedState metadata;
    };
    void hydrateIfNeeded();
    void commit(OverviewSnapshot snapshot, std::map<std::string, OverviewDayAggregate> days, std::uint64_t epoch,
                std::uint64_t sequence);
    std::uint64_t currentEpoch() const;
    std::uint64_t currentSequence() const;
    std::int64_t now() const;

    std::shared_ptr<OverviewAggregationStateStore> stateStore_;
    CanonicalLoader canonicalLoader_;
    PartialLoader partialLoader_;
    std::function<std::int64_t()> nowMs_;
    std::recursive_mutex mutex_;
    bool hydrated_ = false;
    std::optional<OverviewAggregationPersistedState> persistedState_;
    std::optional<State> state_;
};

// The new value, except that texts reading "--" and an absent flow WPM keep
// the previous value's; a new value of a range without typing is taken whole.
OverviewData mergeOverviewData(const OverviewData& base, const OverviewData& update);

}  // namespace tarnwick
