#include "db/sqlite.h"

namespace qimu::sql {

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
    throw Error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class SqliteStmt : public StmtImpl {
  public:
    SqliteStmt(sqlite3* db, const char* sql) : db_(db) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) fail(db, "prepare");
        stmt_.reset(s);
    }

    void bindText(int index, std::string_view text, bool large) override {
        check(sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(),
                                  large ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8));
    }
    void bindInt(int index, std::int64_t value) override {
        check(sqlite3_bind_int64(stmt_.get(), index, value));
    }
    void bindNull(int index) override { check(sqlite3_bind_null(stmt_.get(), index)); }
    void bindBlob(int index, std::string_view bytes) override {
        check(
            sqlite3_bind_blob64(stmt_.get(), index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    }

    bool step() override {
        int rc = sqlite3_step(stmt_.get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(db_, "step");
    }

    std::int64_t int64(int column) const override {
        return sqlite3_column_int64(stmt_.get(), column);
    }
    bool isNull(int column) const override {
        return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL;
    }
    std::string_view view(int column) const override {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
        if (!p) return {};
        return {p, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column))};
    }
    std::string blob(int column) const override {
        auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_.get(), column));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_.get(), column)))
                 : std::string();
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) fail(db_, "bind");
    }
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

}  // namespace

SqliteDb::SqliteDb(const std::string& path) {
    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(handle);
    if (rc != SQLITE_OK) fail(handle, "cannot open database");
    // Waits for another process (for example the add-user command) instead of failing at once.
    sqlite3_busy_timeout(handle, 10000);
}

void SqliteDb::exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(db_.get(), "sql");
}

Stmt SqliteDb::prepare(const char* sql) {
    return Stmt(std::make_unique<SqliteStmt>(db_.get(), sql));
}

std::int64_t SqliteDb::changes() const { return sqlite3_changes64(db_.get()); }

void SqliteDb::rollback() noexcept {
    sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace qimu::sql
