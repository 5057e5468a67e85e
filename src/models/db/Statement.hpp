#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/db/DatabaseRegion.hpp"

struct sqlite3_stmt;

namespace tarnwick {

class Connection;

using Blob = std::vector<std::uint8_t>;

// Text bound without a copy: a key, which must not land in memory that
// nobody wipes. The text must stay alive until the statement has run and been
// reset (a cached statement is reset when its lease ends).
struct SecretParameter {
    std::string_view text;
};

// One prepared statement of a `Connection`, finalized when destroyed. Binding
// indexes start at 1, column indexes at 0, as in SQLite. Every failure throws
// `DatabaseError` carrying the statement's text (never its arguments).
class Statement {
public:
    Statement(Connection& connection, sqlite3_stmt* statement, std::string sql, TableSet writtenTables);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::string& sql() const { return sql_; }
    bool isReadOnly() const;

    Statement& bind(int index, std::nullptr_t);
    Statement& bind(int index, bool value) { return bindInteger(index, value ? 1 : 0); }
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) Statement& bind(int index, T value) {
        return bindInteger(index, static_cast<std::int64_t>(value));
    }
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const Blob& blob);
    Statement& bind(int index, SecretParameter secret);
    template <typename T>
    Statement& bind(int index, const std::optional<T>& value) {
        return value ? bind(index, *value) : bind(index, nullptr);
    }
    // Binds the arguments to indexes 1, 2, ...
    template <typename... Args>
    Statement& bindAll(const Args&... args) {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row: true when a row is available, false when done.
    bool step();
    // Steps until done.
    void run();
    void reset();

    int columnCount() const;
    // The name of a result column: its alias, else the column's own name.
    std::string_view columnName(int column) const;
    // The storage class of the current row's value in a column.
    enum class ValueType { integer, real, text, blob, null };
    ValueType columnType(int column) const;
    bool isNull(int column) const;
    std::int64_t columnInt64(int column) const;
    double columnDouble(int column) const;
    std::string columnText(int column) const;
    // The text without a copy: valid until the next step, reset or read of the column as another type.
    std::string_view columnTextView(int column) const;
    Blob columnBlob(int column) const;

    // Typed read: integers, bool, double, std::string, Blob, std::optional of them.
    template <typename T>
    T column(int index) const {
        if constexpr (IsOptional<T>::value) {
            if (isNull(index)) return std::nullopt;
            return column<typename T::value_type>(index);
        } else if constexpr (std::is_same_v<T, bool>) {
            return columnInt64(index) != 0;
        } else if constexpr (std::is_integral_v<T>) {
            return static_cast<T>(columnInt64(index));
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(columnDouble(index));
        } else if constexpr (std::is_same_v<T, std::string>) {
            return columnText(index);
        } else {
            static_assert(std::is_same_v<T, Blob>, "unsupported column type");
            return columnBlob(index);
        }
    }

private:
    template <typename T>
    struct IsOptional : std::false_type {};
    template <typename T>
    struct IsOptional<std::optional<T>> : std::true_type {};

    Statement& bindInteger(int index, std::int64_t value);
    void check(int resultCode) const;

    Connection* connection_;
    sqlite3_stmt* statement_;
    std::string sql_;
    TableSet writtenTables_;  // tables this statement may change, from the authorizer
};

}  // namespace tarnwick
