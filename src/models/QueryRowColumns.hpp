#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "models/db/Statement.hpp"

namespace tarnwick {

// Reads the columns of a statement's rows by name. A missing column, a NULL
// or a value of another type reads as the type's zero or as absent, never as
// an error; sums and averages read leniently (real, else integer converted).
class QueryRowColumns {
public:
    explicit QueryRowColumns(const Statement& statement) {
        for (int i = 0; i < statement.columnCount(); ++i) index_.emplace(std::string(statement.columnName(i)), i);
    }

    std::optional<std::int64_t> optionalInteger(const Statement& row, std::string_view name) const {
        const int column = find(name);
        if (column < 0 || row.columnType(column) != Statement::ValueType::integer) return std::nullopt;
        return row.columnInt64(column);
    }
    std::int64_t integer(const Statement& row, std::string_view name) const {
        return optionalInteger(row, name).value_or(0);
    }
    std::optional<double> optionalReal(const Statement& row, std::string_view name) const {
        const int column = find(name);
        if (column < 0) return std::nullopt;
        switch (row.columnType(column)) {
            case Statement::ValueType::real: return row.columnDouble(column);
            case Statement::ValueType::integer: return static_cast<double>(row.columnInt64(column));
            default: return std::nullopt;
        }
    }
    double real(const Statement& row, std::string_view name) const { return optionalReal(row, name).value_or(0.0); }
    std::optional<std::string> optionalText(const Statement& row, std::string_view name) const {
        const int column = find(name);
        if (column < 0 || row.columnType(column) != Statement::ValueType::text) return std::nullopt;
        return row.columnText(column);
    }
    std::string text(const Statement& row, std::string_view name) const {
        return optionalText(row, name).value_or(std::string());
    }

private:
    int find(std::string_view name) const {
        const auto found = index_.find(std::string(name));
        return found == index_.end() ? -1 : found->second;
    }

    std::unordered_map<std::string, int> index_;
};

}  // namespace tarnwick
