// The statement layer every table class speaks: a connection, prepared statements with `?`
// placeholders, and transactions. Two engines implement it (SQLite for one server, PostgreSQL
// for several servers sharing one database); the queries are written once, in the SQL both
// understand.
#pragma once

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

// The connection itself failed (the database went away): the request may be tried again later.
struct ConnectionLost : Error {
    using Error::Error;
};

// Another transaction changed what this one read; the whole transaction may be run again.
struct Conflict : Error {
    using Error::Error;
};

enum class Engine { Sqlite, Postgres };

// What one engine does for a statement.
class StmtImpl {
  public:
    virtual ~StmtImpl() = default;
    virtual void bindText(int index, std::string_view text, bool large) = 0;
    virtual void bindInt(int index, std::int64_t value) = 0;
    virtual void bindNull(int index) = 0;
    virtual void bindBlob(int index, std::string_view bytes) = 0;
    virtual bool step() = 0;
    virtual std::int64_t int64(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    virtual std::string_view view(int column) const = 0;
    virtual std::string blob(int column) const = 0;
};

class Stmt {
  public:
    explicit Stmt(std::unique_ptr<StmtImpl> impl) : impl_(std::move(impl)) {}

    Stmt& bind(int index, std::string_view text) {
        return impl_->bindText(index, text, false), *this;
    }
    Stmt& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Stmt& bind(int index, std::int64_t value) { return impl_->bindInt(index, value), *this; }
    Stmt& bind(int index, std::nullptr_t) { return impl_->bindNull(index), *this; }
    Stmt& bind(int index, const std::optional<std::string>& text) {
        return text ? bind(index, std::string_view(*text)) : bind(index, nullptr);
    }
    // Binds without a copy where the engine allows: `text` must stay alive and unchanged until
    // the statement has run. For megabyte documents, where the copy would cost as much as the
    // write.
    Stmt& bindLarge(int index, std::string_view text) {
        return impl_->bindText(index, text, true), *this;
    }
    // Bytes that are not text (pictures).
    Stmt& bindBlob(int index, std::string_view bytes) {
        return impl_->bindBlob(index, bytes), *this;
    }

    // Steps once; true while a row is available.
    bool step() { return impl_->step(); }
    // Runs a statement that returns no rows.
    void run() {
        while (step()) {
        }
    }

    std::int64_t int64(int column) const { return impl_->int64(column); }
    bool isNull(int column) const { return impl_->isNull(column); }
    std::string text(int column) const { return std::string(view(column)); }
    std::optional<std::string> optText(int column) const {
        if (isNull(column)) return std::nullopt;
        return text(column);
    }
    // The column's bytes without a copy; valid until the next step.
    std::string_view view(int column) const { return impl_->view(column); }
    std::string blob(int column) const { return impl_->blob(column); }

  private:
    std::unique_ptr<StmtImpl> impl_;
};

class Db {
  public:
    virtual ~Db() = default;
    virtual Engine engine() const = 0;
    // Runs one or more statements without parameters.
    virtual void exec(const char* sql) = 0;
    virtual Stmt prepare(const char* sql) = 0;
    Stmt prepare(const std::string& sql) { return prepare(sql.c_str()); }
    // Rows changed by the last statement.
    virtual std::int64_t changes() const = 0;
    // The value of a single-value query such as "SELECT count(*) FROM accounts".
    std::int64_t scalar(const char* sql) {
        auto s = prepare(sql);
        return s.step() ? s.int64(0) : 0;
    }
    // A transaction that takes the write lock at once (SQLite) or sees one consistent,
    // serialisable state (PostgreSQL).
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;
};

// begin() on construction; rolls back unless commit() was called.
class Transaction {
  public:
    explicit Transaction(Db& db) : db_(db) { db_.begin(); }
    ~Transaction() {
        if (!done_) db_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        db_.commit();
        done_ = true;
    }

  private:
    Db& db_;
    bool done_ = false;
};

}  // namespace qimu::sql
