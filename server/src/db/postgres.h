// The statement layer on PostgreSQL (libpq): one connection. `?` and `?N` placeholders are
// rewritten to PostgreSQL's `$N`, so the queries stay the same on both engines.
#pragma once

#include <libpq-fe.h>

#include "db/sql.h"

namespace qimu::sql {

class PgDb : public Db {
  public:
    // Connects; throws ConnectionLost when the server cannot be reached and Error for anything
    // else (a refused login, a missing database).
    explicit PgDb(const std::string& url);
    Engine engine() const override { return Engine::Postgres; }
    void exec(const char* sql) override;
    using Db::prepare;
    Stmt prepare(const char* sql) override;
    std::int64_t changes() const override { return changes_; }
    void begin() override { exec("BEGIN ISOLATION LEVEL SERIALIZABLE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override;
    // False once the server has closed the connection or it is stuck in a transaction.
    bool usable();

    // Checks a result: throws the matching error for a failed one.
    void check(PGresult* result, const char* what);
    void setChanges(std::int64_t n) { changes_ = n; }
    PGconn* raw() const { return conn_.get(); }

  private:
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> conn_;
    std::int64_t changes_ = 0;
};

// The address without its password, for log lines and messages.
std::string describeAddress(const std::string& url);

// The statement with `?` placeholders numbered the PostgreSQL way.
std::string numberPlaceholders(std::string_view sql);

}  // namespace qimu::sql
