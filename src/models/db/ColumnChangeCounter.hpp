#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/db/DatabasePool.hpp"

namespace tarnwick {

// Counts the commits of a pool's writer that may change what a read returns:
// rows of a table it reads added or removed, or an UPDATE that may set one of
// the columns it uses. A commit that sets other columns only
// leaves the count alone, so a result kept beside the count stays exact while
// it is unchanged. Thread-safe.
class ColumnChangeCounter : public TransactionObserver {
public:
    // `readColumns` as `Connection::readColumns` gives them; `tables` are the
    // tables read, also those whose columns are not. `onChange` (optional)
    // runs on the writing thread after the count moved.
    ColumnChangeCounter(TableSet tables, TableSet readColumns, std::function<void()> onChange = {});

    // The count, or none once the pool stopped observations: then no count is current.
    std::optional<std::uint64_t> count() const;
    // Whether a commit that changed `tables` may change the read.
    bool touches(const TableSet& tables) const;

    void databaseDidCommit(const TableSet& tables) override;
    void databaseWillStopObservations() override;

private:
    const TableSet tables_;
    const TableSet readColumns_;
    const std::function<void()> onChange_;
    std::atomic<std::uint64_t> count_{0};
    std::atomic<bool> stopped_{false};
};

// The change count of some statements' reads on whichever pool they last
// ran: a count taken before a read names what that read saw for as long as it
// is current. Thread-safe.
class ReadChangeWatch {
public:
    // `tables` and the columns the statements read are watched. `onChange`
    // (optional) runs after the count moved or the pool changed; never with
    // the watch's lock held.
    ReadChangeWatch(std::vector<std::string> statements, TableSet tables, std::function<void()> onChange = {});

    // The count before a read of `pool`: watches `pool` from now on when it
    // is not the one watched (a new pool, or one that stopped its
    // observations); none when it reports no commits.
    std::optional<std::uint64_t> countBefore(DatabasePool& pool);
    // Whether `count`, taken by `countBefore(pool)`, is still current.
    bool isCurrent(const DatabasePool& pool, std::uint64_t count) const;

private:
    const std::vector<std::string> statements_;
    const TableSet tables_;
    const std::function<void()> onChange_;
    mutable std::mutex mutex_;
    std::uint64_t poolSerial_ = 0;  // none yet
    std::shared_ptr<ColumnChangeCounter> counter_;
    std::uint64_t epoch_ = 0;  // raised with each new counter, so no count of an older one recurs
};

}  // namespace tarnwick
