#pragma once

#include <set>
#include <string>

namespace tarnwick {

// Lower-cased names of tables.
using TableSet = std::set<std::string>;

// The entries a commit's table set carries beside its table names; neither
// can be a table name of a region.
inline std::string rowsChangedMark(const std::string& table) { return table + ":rows"; }
// Beside `rowsChangedMark` when some of them were removed.
inline std::string rowsRemovedMark(const std::string& table) { return table + ":removed"; }
inline std::string updatedColumnMark(const std::string& table, const std::string& column) {
    return table + "." + column;
}

// What a fetch read: a set of tables, or the whole database when that is not
// known yet. A commit that touched any of these tables may change the fetch.
class DatabaseRegion {
public:
    static DatabaseRegion wholeDatabase() { return DatabaseRegion(true, {}); }
    static DatabaseRegion tables(TableSet tables) { return DatabaseRegion(false, std::move(tables)); }

    bool isWholeDatabase() const { return whole_; }
    const TableSet& tableNames() const { return tables_; }
    bool isEmpty() const { return !whole_ && tables_.empty(); }

    bool intersects(const TableSet& touched) const {
        if (touched.empty()) return false;
        if (whole_) return true;
        for (const auto& table : touched) {
            if (tables_.count(table)) return true;
        }
        return false;
    }

private:
    DatabaseRegion(bool whole, TableSet tables) : whole_(whole), tables_(std::move(tables)) {}

    bool whole_;
    TableSet tables_;
};

}  // namespace tarnwick
