#include "models/db/Statement.hpp"

#include <sqlite3.h>

#include "models/db/Connection.hpp"

namespace tarnwick {

Statement::Statement(Connection& connection, sqlite3_stmt* statement, std::string sql, TableSet writtenTables)
    : connection_(&connection), statement_(statement), sql_(std::move(sql)), writtenTables_(std::move(writtenTables)) {}

Statement::~Statement() {
    if (statement_) sqlite3_finalize(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_),
      statement_(std::exchange(other.statement_, nullptr)),
      sql_(std::move(other.sql_)),
      writtenTables_(std::move(other.writtenTables_)) {}

bool Statement::isReadOnly() const { return sqlite3_stmt_readonly(statement_) != 0; }

void Statement::check(int resultCode) const {
    if (resultCode != SQLITE_OK) throw DatabaseError::fromConnection(connection_->handle(), resultCode, sql_);
}

Statement& Statement::bind(int index, std::nullptr_t) {
    check(sqlite3_bind_null(statement_, index));
    return *this;
}

Statement& Statement::bindInteger(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, double value) {
    check(sqlite3_bind_double(statement_, index, value));
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, SecretParameter secret) {
    check(sqlite3_bind_text64(statement_, index, secret.text.data(), secret.text.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, const Blob& blob) {
    // A zero-length blob is still a blob, not NULL.
    static const std::uint8_t empty = 0;
    const void* data = blob.empty() ? &empty : blob.data();
    check(sqlite3_bind_blob64(statement_, index, data, blob.size(), SQLITE_TRANSIENT));
    return *this;
}

bool Statement::step() {
    const bool tracksWrites = !isReadOnly();
    TableSet* written = tracksWrites ? &writtenTables_ : nullptr;
    const long long changesBefore = sqlite3_total_changes64(connection_->handle());
    connection_->willStep(written);
    const int rc = sqlite3_step(statement_);
    const bool succeeded = rc == SQLITE_ROW || rc == SQLITE_DONE;
    connection_->didStep(*this, written, succeeded, changesBefore);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // sqlite3_step's code is generic for legacy interfaces; reset gives the real one.
    const int code = sqlite3_reset(statement_);
    throw DatabaseError::fromConnection(connection_->handle(), code != SQLITE_OK ? code : rc, sql_);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int Statement::columnCount() const { return sqlite3_column_count(statement_); }

std::string_view Statement::columnName(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return name ? std::string_view(name) : std::string_view();
}

Statement::ValueType Statement::columnType(int column) const {
    switch (sqlite3_column_type(statement_, column)) {
        case SQLITE_INTEGER: return ValueType::integer;
        case SQLITE_FLOAT: return ValueType::real;
        case SQLITE_TEXT: return ValueType::text;
        case SQLITE_BLOB: return ValueType::blob;
        default: return ValueType::null;
    }
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::columnInt64(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::columnDouble(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::string_view Statement::columnTextView(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return text ? std::string_view(text, static_cast<std::size_t>(size)) : std::string_view();
}

Blob Statement::columnBlob(int column) const {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement_, column));
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? Blob(data, data + size) : Blob();
}

}  // namespace tarnwick
