#include "sqlite.h"

namespace qimu::sql {

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

}  // namespace

Db::Db(const std::string& path) {
    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(handle);
    if (rc != SQLITE_OK) fail(handle, "cannot open database");
    // Waits for another process (for example the add-user command) instead of failing at once.
    sqlite3_busy_timeout(handle, 10000);
}

void Db::exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_.get(), "sql");
}

Stmt Db::prepare(const char* sql) { return Stmt(db_.get(), sql); }

Stmt Db::prepare(const std::string& sql) { return prepare(sql.c_str()); }

std::int64_t Db::changes() const { return sqlite3_changes64(db_.get()); }

std::int64_t Db::lastInsertId() const { return sqlite3_last_insert_rowid(db_.get()); }

std::int64_t Db::scalar(const char* sql) {
    auto s = prepare(sql);
    return s.step() ? s.int64(0) : 0;
}

Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(db, "prepare");
    stmt_.reset(s);
}

Stmt& Stmt::bind(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Stmt& Stmt::bindLarge(int index, std::string_view text) {
    if (sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_STATIC,
                            SQLITE_UTF8) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_.get(), index, value) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Stmt& Stmt::bind(int index, std::nullptr_t) {
    if (sqlite3_bind_null(stmt_.get(), index) != SQLITE_OK) fail(db_, "bind");
    return *this;
}

Stmt& Stmt::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bind(index, nullptr);
}

bool Stmt::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
}

void Stmt::run() {
    while (step()) {
    }
}

std::int64_t Stmt::int64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

bool Stmt::isNull(int column) const {
    return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
}

std::string_view Stmt::view(int column) const {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
    if (!p) return {};
    return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))};
}

std::string Stmt::text(int column) const { return std::string(view(column)); }

std::optional<std::string> Stmt::optText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

Transaction::Transaction(Db& db) : db_(db) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
    if (!done_) sqlite3_exec(db_.raw(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    db_.exec("COMMIT");
    done_ = true;
}

}  // namespace qimu::sql
