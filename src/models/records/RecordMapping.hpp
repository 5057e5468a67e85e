#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "models/db/Connection.hpp"
#include "models/db/Statement.hpp"
#include "vocabulary/EnumRawValues.hpp"

// How a record type maps onto its table. A record is a plain struct; one
// description per record, a specialisation of `RecordTable<R>`, lists its
// table, its fields (each under the snake-case name of the member) and its
// primary key, and from that alone come fetch, insert, update, save, upsert,
// delete and count:
//
//   template <> struct RecordTable<Setting> {
//       static constexpr std::string_view name = "settings";
//       static constexpr bool assignsRowId = false;
//       static constexpr std::array<std::string_view, 1> primaryKey{"key"};
//       static constexpr auto fields = std::make_tuple(TARNWICK_FIELD(Setting, key), TARNWICK_FIELD(Setting, value));
//   };
//
// A member of type std::optional<T> is an optional column (NULL or missing
// reads as absent, absent writes NULL); any other member is required, and a
// row where it is NULL, missing or not convertible fails the whole fetch
// with `RecordDecodingError`. With `assignsRowId` the record's first field is
// `std::optional<std::int64_t> id`, and a successful insert stores the new
// row id there. A description with `readOnly = true` is only fetched.

namespace tarnwick {

// A row that does not decode into its record: names the table and column.
class RecordDecodingError : public std::runtime_error {
public:
    RecordDecodingError(std::string table, std::string column, const std::string& problem)
        : std::runtime_error("Cannot decode " + table + "." + column + ": " + problem),
          table_(std::move(table)),
          column_(std::move(column)) {}
    const std::string& table() const { return table_; }
    const std::string& column() const { return column_; }

private:
    std::string table_;
    std::string column_;
};

// An update through a record whose row does not exist (or whose key is absent).
class RecordNotFoundError : public std::runtime_error {
public:
    explicit RecordNotFoundError(const std::string& table)
        : std::runtime_error("Record not found in " + table), table_(table) {}
    const std::string& table() const { return table_; }

private:
    std::string table_;
};

// ---------------------------------------------------------------------------
// Column names: the field name in snake case, computed at compile time.

// `inputSourceId` → input_source_id; a run of capitals is one word
// (`evidenceJSON` → evidence_json, `InsightPBMetric` → insight_pb_metric).
template <std::size_t N>
struct ColumnName {
    char text[2 * N]{};
    std::size_t size = 0;

    consteval ColumnName(const char (&field)[N]) {
        auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
        auto isLowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
        const std::size_t length = N - 1;
        for (std::size_t i = 0; i < length; ++i) {
            const char c = field[i];
            if (isUpper(c) && i > 0) {
                const bool afterLower = isLowerOrDigit(field[i - 1]);
                const bool endsCapitalRun = isUpper(field[i - 1]) && i + 1 < length && isLowerOrDigit(field[i + 1]);
                if (afterLower || endsCapitalRun) text[size++] = '_';
            }
            text[size++] = isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    constexpr std::string_view view() const { return {text, size}; }
};

template <typename Record, typename Member, std::size_t N>
struct Field {
    using RecordType = Record;
    using MemberType = Member;
    ColumnName<N> name;
    Member Record::*member;
};

template <typename Record, typename Member, std::size_t N>
consteval Field<Record, Member, N> makeField(const char (&name)[N], Member Record::*member) {
    return {ColumnName<N>(name), member};
}

#define TARNWICK_FIELD(Record, member) ::tarnwick::makeField(#member, &Record::member)

// ---------------------------------------------------------------------------
// Column values.

// How one field type is bound and read. `read` sees a non-NULL value and
// returns none when it does not convert.
template <typename T>
struct ColumnCodec;

template <>
struct ColumnCodec<std::int64_t> {
    static constexpr const char* kind = "an integer";
    static void bind(Statement& statement, int index, std::int64_t value) { statement.bind(index, value); }
    static std::optional<std::int64_t> read(const Statement& statement, int column, Statement::ValueType type) {
        if (type == Statement::ValueType::integer) return statement.columnInt64(column);
        if (type == Statement::ValueType::real) {
            // A REAL converts only when it is a whole number within range.
            const double value = statement.columnDouble(column);
            if (std::trunc(value) == value && value >= -9.2233720368547758e18 && value < 9.2233720368547758e18) {
                return static_cast<std::int64_t>(value);
            }
        }
        return std::nullopt;
    }
};

template <>
struct ColumnCodec<double> {
    static constexpr const char* kind = "a number";
    static void bind(Statement& statement, int index, double value) { statement.bind(index, value); }
    static std::optional<double> read(const Statement& statement, int column, Statement::ValueType type) {
        if (type == Statement::ValueType::real || type == Statement::ValueType::integer) {
            return statement.columnDouble(column);
        }
        return std::nullopt;
    }
};

template <>
struct ColumnCodec<bool> {
    static constexpr const char* kind = "a boolean";
    static void bind(Statement& statement, int index, bool value) { statement.bind(index, value); }
    static std::optional<bool> read(const Statement& statement, int column, Statement::ValueType type) {
        if (type == Statement::ValueType::integer) return statement.columnInt64(column) != 0;
        if (type == Statement::ValueType::real) return statement.columnDouble(column) != 0.0;
        return std::nullopt;
    }
};

template <>
struct ColumnCodec<std::string> {
    static constexpr const char* kind = "text";
    static void bind(Statement& statement, int index, const std::string& value) { statement.bind(index, value); }
    static std::optional<std::string> read(const Statement& statement, int column, Statement::ValueType type) {
        if (type == Statement::ValueType::text || type == Statement::ValueType::blob) {
            return statement.columnText(column);
        }
        return std::nullopt;
    }
};

template <RawTextEnum E>
struct ColumnCodec<E> {
    static constexpr const char* kind = "a known raw value";
    static void bind(Statement& statement, int index, E value) { statement.bind(index, rawValueOf(value)); }
    static std::optional<E> read(const Statement& statement, int column, Statement::ValueType type) {
        if (type != Statement::ValueType::text) return std::nullopt;
        return enumFromRawValue<E>(statement.columnText(column));
    }
};

namespace record_detail {

template <typename T>
struct OptionalTraits {
    static constexpr bool isOptional = false;
    using Value = T;
};
template <typename T>
struct OptionalTraits<std::optional<T>> {
    static constexpr bool isOptional = true;
    using Value = T;
};

template <typename F>
void bindField(Statement& statement, int index, const typename F::MemberType& value) {
    using Traits = OptionalTraits<typename F::MemberType>;
    if constexpr (Traits::isOptional) {
        if (value) {
            ColumnCodec<typename Traits::Value>::bind(statement, index, *value);
        } else {
            statement.bind(index, nullptr);
        }
    } else {
        ColumnCodec<typename F::MemberType>::bind(statement, index, value);
    }
}

template <typename F>
void readField(const F& field, const Statement& statement, int column, std::string_view table,
               typename F::MemberType& out) {
    using Traits = OptionalTraits<typename F::MemberType>;
    using Codec = ColumnCodec<typename Traits::Value>;
    if (column < 0) {
        if constexpr (Traits::isOptional) {
            out = std::nullopt;
            return;
        } else {
            throw RecordDecodingError(std::string(table), std::string(field.name.view()), "required column missing");
        }
    }
    const auto type = statement.columnType(column);
    if (type == Statement::ValueType::null) {
        if constexpr (Traits::isOptional) {
            out = std::nullopt;
            return;
        } else {
            throw RecordDecodingError(std::string(table), std::string(field.name.view()), "required column is NULL");
        }
    }
    auto value = Codec::read(statement, column, type);
    if (!value) {
        throw RecordDecodingError(std::string(table), std::string(field.name.view()),
                                  std::string("value is not ") + Codec::kind);
    }
    out = std::move(*value);
}

template <typename Tuple, typename F, std::size_t... I>
void forEachField(const Tuple& fields, F&& f, std::index_sequence<I...>) {
    (f(std::get<I>(fields), std::integral_constant<std::size_t, I>{}), ...);
}

}  // namespace record_detail

// Specialised once per record type; see the top of this file.
template <typename R>
struct RecordTable;

template <typename R>
concept MappedRecord = requires {
    RecordTable<R>::name;
    RecordTable<R>::fields;
    RecordTable<R>::primaryKey;
    RecordTable<R>::assignsRowId;
};

// A record written through its mapping; a description with
// `static constexpr bool readOnly = true` is fetched only.
template <typename R>
concept PersistableRecord = MappedRecord<R> && !requires { requires RecordTable<R>::readOnly; };

// Everything derived from a record's description, computed once per type.
template <MappedRecord R>
class RecordMapping {
public:
    using Table = RecordTable<R>;
    static constexpr std::size_t kFieldCount = std::tuple_size_v<std::decay_t<decltype(Table::fields)>>;

    static constexpr std::string_view table() { return Table::name; }

    static std::vector<std::string_view> columnNames() {
        std::vector<std::string_view> names;
        forEach([&](const auto& field, auto) { names.push_back(field.name.view()); });
        return names;
    }

    // Calls f(field, std::integral_constant<index>) for each field in order.
    template <typename F>
    static void forEach(F&& f) {
        record_detail::forEachField(Table::fields, f, std::make_index_sequence<kFieldCount>{});
    }

    static bool isPrimaryKey(std::string_view column) {
        for (auto key : Table::primaryKey) {
            if (key == column) return true;
        }
        return false;
    }
    // The row id column that the database fills: left out of upserts.
    static bool isAssignedRowId(std::string_view column) { return Table::assignsRowId && column == "id"; }

    // For each field, the statement column holding it, or -1.
    static std::array<int, kFieldCount> columnIndexes(const Statement& statement) {
        std::array<int, kFieldCount> indexes;
        indexes.fill(-1);
        const int count = statement.columnCount();
        forEach([&](const auto& field, auto i) {
            for (int c = 0; c < count; ++c) {
                if (statement.columnName(c) == field.name.view()) {
                    indexes[i] = c;
                    break;
                }
            }
        });
        return indexes;
    }

    static R decode(const Statement& statement, const std::array<int, kFieldCount>& indexes) {
        R record{};
        forEach([&](const auto& field, auto i) {
            record_detail::readField(field, statement, indexes[i], Table::name, record.*(field.member));
        });
        return record;
    }

    // Binds every field to ?1, ?2, ... in declaration order, except those `skip` excludes.
    template <typename Skip>
    static int bindFields(Statement& statement, const R& record, int firstIndex, Skip&& skip) {
        int index = firstIndex;
        forEach([&](const auto& field, auto) {
            if (skip(field.name.view())) return;
            record_detail::bindField<std::decay_t<decltype(field)>>(statement, index++, record.*(field.member));
        });
        return index;
    }

    static const std::string& insertSql() {
        static const std::string sql = [] {
            std::string columns;
            std::string values;
            forEach([&](const auto& field, auto i) {
                if (i > 0) {
                    columns += ", ";
                    values += ", ";
                }
                columns += quoted(field.name.view());
                values += "?";
            });
            return "INSERT INTO " + quoted(table()) + " (" + columns + ") VALUES (" + values + ")";
        }();
        return sql;
    }

    static std::string updateSql(const std::vector<std::string_view>& columns) {
        std::string sql = "UPDATE " + quoted(table()) + " SET ";
        bool first = true;
        forEach([&](const auto& field, auto) {
            if (!contains(columns, field.name.view())) return;
            if (!first) sql += ", ";
            first = false;
            sql += quoted(field.name.view()) + " = ?";
        });
        return sql + " WHERE " + keyCondition();
    }

    static std::string upsertSql(const std::vector<std::string_view>& conflictColumns) {
        std::string columns;
        std::string values;
        std::string updates;
        forEach([&](const auto& field, auto) {
            const auto name = field.name.view();
            if (isAssignedRowId(name)) return;
            if (!columns.empty()) {
                columns += ", ";
                values += ", ";
            }
            columns += quoted(name);
            values += "?";
            if (contains(conflictColumns, name)) return;
            if (!updates.empty()) updates += ", ";
            updates += quoted(name) + " = excluded." + quoted(name);
        });
        std::string target;
        for (auto column : conflictColumns) target += (target.empty() ? "" : ", ") + quoted(column);
        return "INSERT INTO " + quoted(table()) + " (" + columns + ") VALUES (" + values + ") ON CONFLICT (" +
               target + ") DO " + (updates.empty() ? "NOTHING" : "UPDATE SET " + updates);
    }

    static std::string keyCondition() {
        std::string condition;
        for (auto key : Table::primaryKey) {
            if (!condition.empty()) condition += " AND ";
            condition += quoted(key) + " = ?";
        }
        return condition;
    }

    // Binds the primary-key fields, in the order of `primaryKey`, from `index` on.
    static void bindKey(Statement& statement, const R& record, int index) {
        for (auto key : Table::primaryKey) {
            forEach([&](const auto& field, auto) {
                if (field.name.view() != key) return;
                record_detail::bindField<std::decay_t<decltype(field)>>(statement, index, record.*(field.member));
            });
            ++index;
        }
    }

    static std::string quoted(std::string_view identifier) { return "\"" + std::string(identifier) + "\""; }

private:
    static bool contains(const std::vector<std::string_view>& names, std::string_view name) {
        for (auto n : names) {
            if (n == name) return true;
        }
        return false;
    }
};

// ---------------------------------------------------------------------------
// Operations. All run on a connection the caller holds (inside the database
// manager's reader or writer); none logs, retries or repairs.

// Every row of `statement`, decoded; the first bad row fails the whole fetch.
template <MappedRecord R>
std::vector<R> fetchRecords(Statement& statement) {
    const auto indexes = RecordMapping<R>::columnIndexes(statement);
    std::vector<R> records;
    while (statement.step()) records.push_back(RecordMapping<R>::decode(statement, indexes));
    return records;
}

// Each row of `sql` with `args` bound, decoded and handed to `visit` in turn,
// for reads too large to hold whole.
template <MappedRecord R, typename Visit, typename... Args>
void visitRecords(Connection& db, std::string_view sql, Visit&& visit, const Args&... args) {
    auto statement = db.cached(sql);
    statement->bindAll(args...);
    const auto indexes = RecordMapping<R>::columnIndexes(*statement);
    while (statement->step()) visit(RecordMapping<R>::decode(*statement, indexes));
}

// Records of `sql` with `args` bound to ?1, ?2, ...
template <MappedRecord R, typename... Args>
std::vector<R> fetchRecords(Connection& db, std::string_view sql, const Args&... args) {
    auto statement = db.cached(sql);
    statement->bindAll(args...);
    return fetchRecords<R>(*statement);
}

// The first record of `sql`, or none.
template <MappedRecord R, typename... Args>
std::optional<R> fetchRecord(Connection& db, std::string_view sql, const Args&... args) {
    auto statement = db.cached(sql);
    statement->bindAll(args...);
    if (!statement->step()) return std::nullopt;
    return RecordMapping<R>::decode(*statement, RecordMapping<R>::columnIndexes(*statement));
}

// Every row of the record's table ("SELECT *").
template <MappedRecord R>
std::vector<R> fetchAllRecords(Connection& db) {
    return fetchRecords<R>(db, "SELECT * FROM " + RecordMapping<R>::quoted(RecordMapping<R>::table()));
}

// The row whose primary key is `key...` (in the order of the table's key).
template <MappedRecord R, typename... Key>
std::optional<R> fetchRecordByKey(Connection& db, const Key&... key) {
    static_assert(sizeof...(Key) == RecordTable<R>::primaryKey.size(), "one value per primary-key column");
    return fetchRecord<R>(db,
                          "SELECT * FROM " + RecordMapping<R>::quoted(RecordMapping<R>::table()) + " WHERE " +
                              RecordMapping<R>::keyCondition(),
                          key...);
}

template <MappedRecord R>
std::int64_t countRecords(Connection& db) {
    return *db.fetchOne<std::int64_t>("SELECT COUNT(*) FROM " + RecordMapping<R>::quoted(RecordMapping<R>::table()));
}

// Inserts many records through one prepared statement (conflict policy ABORT),
// the connection's cached one.
template <PersistableRecord R>
class RecordInserter {
public:
    explicit RecordInserter(Connection& db) : db_(db), statement_(db.cached(RecordMapping<R>::insertSql())) {}

    // Inserts `record`; records with a row id receive it. A failure throws the
    // database error and leaves `record` unchanged.
    void insert(R& record) {
        run(record);
        if constexpr (RecordTable<R>::assignsRowId) record.id = db_.lastInsertRowid();
    }
    // The same without writing the row id back.
    void insert(const R& record) { run(record); }

private:
    void run(const R& record) {
        statement_->reset();
        RecordMapping<R>::bindFields(*statement_, record, 1, [](std::string_view) { return false; });
        statement_->run();
    }

    Connection& db_;
    CachedStatement statement_;
};

template <PersistableRecord R>
void insertRecord(Connection& db, R& record) {
    RecordInserter<R>(db).insert(record);
}

namespace record_detail {
inline std::int64_t changes(Connection& db) { return *db.fetchOne<std::int64_t>("SELECT changes()"); }
}  // namespace record_detail

// Updates the listed columns of the row with the record's primary key; throws
// `RecordNotFoundError` when no such row exists.
template <PersistableRecord R>
void updateRecordColumns(Connection& db, const R& record, const std::vector<std::string_view>& columns) {
    using M = RecordMapping<R>;
    auto statement = db.cached(M::updateSql(columns));
    const int next = M::bindFields(*statement, record, 1, [&](std::string_view name) {
        for (auto c : columns) {
            if (c == name) return false;
        }
        return true;
    });
    M::bindKey(*statement, record, next);
    statement->run();
    if (record_detail::changes(db) == 0) throw RecordNotFoundError(std::string(M::table()));
}

// Updates every column but the primary key of the record's row.
template <PersistableRecord R>
void updateRecord(Connection& db, const R& record) {
    using M = RecordMapping<R>;
    std::vector<std::string_view> columns;
    for (auto name : M::columnNames()) {
        if (!M::isPrimaryKey(name)) columns.push_back(name);
    }
    updateRecordColumns(db, record, columns);
}

// Updates the record's row, or inserts the record when there is none.
template <PersistableRecord R>
void saveRecord(Connection& db, R& record) {
    try {
        updateRecord(db, record);
    } catch (const RecordNotFoundError&) {
        insertRecord(db, record);
    }
}

// Inserts the record, or on a conflict of `conflictColumns` replaces every
// other column of the existing row, which keeps its id. Leaves `id` alone.
template <PersistableRecord R>
void upsertRecord(Connection& db, const R& record, const std::vector<std::string_view>& conflictColumns) {
    using M = RecordMapping<R>;
    auto statement = db.cached(M::upsertSql(conflictColumns));
    M::bindFields(*statement, record, 1, [](std::string_view name) { return M::isAssignedRowId(name); });
    statement->run();
}

// Deletes the record's row by primary key; true when a row was deleted.
template <PersistableRecord R>
bool deleteRecord(Connection& db, const R& record) {
    using M = RecordMapping<R>;
    auto statement = db.prepare("DELETE FROM " + M::quoted(M::table()) + " WHERE " + M::keyCondition());
    M::bindKey(statement, record, 1);
    statement.run();
    return record_detail::changes(db) > 0;
}

template <PersistableRecord R, typename... Key>
bool deleteRecordByKey(Connection& db, const Key&... key) {
    static_assert(sizeof...(Key) == RecordTable<R>::primaryKey.size(), "one value per primary-key column");
    using M = RecordMapping<R>;
    db.run("DELETE FROM " + M::quoted(M::table()) + " WHERE " + M::keyCondition(), key...);
    return record_detail::changes(db) > 0;
}

}  // namespace tarnwick
