#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "models/db/DatabasePool.hpp"

namespace tarnwick {

// How many commits may have changed a read.
struct ChangeCounts {
    std::uint64_t all = 0;    // rows of a table it reads added or removed, or a column it uses set
    std::uint64_t firm = 0;   // those of them that set more than the soft columns
    std::uint64_t added = 0;  // those of them that only added rows: none removed, no column it uses set
    bool operator==(const ChangeCounts&) const = default;
    // Whether a read made at these counts gives what it gave still at `later`:
    // no commit counted at all where the soft columns decide its result, else
    // none that set more than them.
    bool holdUntil(const ChangeCounts& later, bool softColumnsDecide) const {
        return softColumnsDecide ? all == later.all : firm == later.firm;
    }
    // Whether every commit counted from these counts to `later` only added
    // rows: then a read made at these counts, with the rows added since, is
    // the read at `later`. Counts of another watch (epoch) never are.
    static constexpr int kEpochShift = 40;
    bool onlyAddedUntil(const ChangeCounts& later, bool softColumnsDecide) const {
        if ((firm >> kEpochShift) != (later.firm >> kEpochShift)) return false;
        const std::uint64_t firmSince = later.firm - firm;
        if (later.added - added != firmSince) return false;
        return !softColumnsDecide || later.all - all == firmSince;
    }
};

// Counts the commits of a pool's writer that may change what a read returns:
// rows of a table it reads added or removed, or an UPDATE that may set one of
// the columns it uses. A commit that sets other columns only leaves the counts
// alone, so a result kept beside them stays exact while they are unchanged.
// A read whose result a column only sometimes decides names it soft: it may
// keep its result across commits that set soft columns only, as long as the
// firm count holds, when it knows no row it reads depends on them.
// Thread-safe.
class ColumnChangeCounter : public TransactionObserver {
public:
    // `readColumns` and `softColumns` as `Connection::readColumns` gives
    // them; `tables` are the tables read, also those whose columns are not.
    // `onChange` (optional) runs on the writing thread after the firm count
    // moved, told whether the commit only added rows.
    using OnChange = std::function<void(bool onlyAdded)>;
    ColumnChangeCounter(TableSet tables, TableSet readColumns, TableSet softColumns = {}, OnChange onChange = {});

    // The counts, or none once the pool stopped observations: then no count is current.
    std::optional<ChangeCounts> counts() const;

    enum class Touch { none, soft, added, firm };
    // How a commit that changed `tables` may change the read.
    Touch touches(const TableSet& tables) const;

    void databaseDidCommit(const TableSet& tables) override;
    void databaseWillStopObservations() override;

private:
    const TableSet tables_;
    const TableSet readColumns_;
    const TableSet softColumns_;
    const OnChange onChange_;
    mutable std::mutex mutex_;
    ChangeCounts counts_;
    bool stopped_ = false;
};

// The change counts of some statements' reads on whichever pool they last
// ran: counts taken before a read name what that read saw for as long as
// they are current. Thread-safe.
class ReadChangeWatch {
public:
    // `tables` and the columns the statements read are watched; `softColumns`
    // as for `ColumnChangeCounter`. `onChange` (optional) runs after the firm
    // count moved (told whether the commit only added rows) or the pool
    // changed; never with the watch's lock held.
    ReadChangeWatch(std::vector<std::string> statements, TableSet tables, TableSet softColumns = {},
                    ColumnChangeCounter::OnChange onChange = {});

    // The counts before a read of `pool`: watches `pool` from now on when it
    // is not the one watched (a new pool, or one that stopped its
    // observations); none when it reports no commits.
    std::optional<ChangeCounts> countsBefore(DatabasePool& pool);
    // The same inside a read of `pool` on `db` that has read nothing yet: a
    // watch it starts reads the statements' columns through `db` and gives no
    // counts, since that read's snapshot may come before the watch.
    std::optional<ChangeCounts> countsBeforeIn(DatabasePool& pool, Connection& db);
    // The current counts of `pool`, comparable with those `countsBefore(pool)`
    // gave; none when `pool` is not the one watched.
    std::optional<ChangeCounts> current(const DatabasePool& pool) const;

private:
    TableSet statementColumns(Connection& db) const;
    std::optional<ChangeCounts> startWatching(DatabasePool& pool, TableSet columns);

    const std::vector<std::string> statements_;
    const TableSet tables_;
    const TableSet softColumns_;
    const ColumnChangeCounter::OnChange onChange_;
    mutable std::mutex mutex_;
    std::uint64_t poolSerial_ = 0;  // none yet
    std::shared_ptr<ColumnChangeCounter> counter_;
    std::uint64_t epoch_ = 0;  // raised with each new counter, so no count of an older one recurs
};

}  // namespace tarnwick
