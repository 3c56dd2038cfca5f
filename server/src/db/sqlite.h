// Thin RAII layer over the SQLite C API: one connection, prepared statements, transactions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qimu::sql {

struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Stmt;

class Db {
  public:
    explicit Db(const std::string& path);
    void exec(const char* sql);
    Stmt prepare(const char* sql);
    Stmt prepare(const std::string& sql);
    // Rows changed by the last statement, and the row id of the last insert.
    std::int64_t changes() const;
    std::int64_t lastInsertId() const;
    // The value of a single-value query such as "PRAGMA user_version".
    std::int64_t scalar(const char* sql);
    sqlite3* raw() const { return db_.get(); }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

class Stmt {
  public:
    Stmt(sqlite3* db, const char* sql);

    Stmt& bind(int index, std::string_view text);
    Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, std::int64_t value);
    Stmt& bind(int index, std::nullptr_t);
    Stmt& bind(int index, const std::optional<std::string>& text);
    // Binds without a copy: `text` must stay alive and unchanged until the statement has run.
    // For megabyte documents, where the copy would cost as much as the write.
    Stmt& bindLarge(int index, std::string_view text);

    // Steps once; true while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t int64(int column) const;
    bool isNull(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optText(int column) const;
    // The column's bytes without a copy; valid until the next step.
    std::string_view view(int column) const;

  private:
    struct Finalize {
        void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
    };
    sqlite3* db_;
    std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

// BEGIN IMMEDIATE on construction; rolls back unless commit() was called.
class Transaction {
  public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    Db& db_;
    bool done_ = false;
};

}  // namespace qimu::sql
