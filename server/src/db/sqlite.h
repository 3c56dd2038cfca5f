// The statement layer on SQLite: one connection to the server's database file.
#pragma once

#include <sqlite3.h>

#include "db/sql.h"

namespace qimu::sql {

class SqliteDb : public Db {
  public:
    explicit SqliteDb(const std::string& path);
    Engine engine() const override { return Engine::Sqlite; }
    void exec(const char* sql) override;
    using Db::prepare;
    Stmt prepare(const char* sql) override;
    std::int64_t changes() const override;
    void begin() override { exec("BEGIN IMMEDIATE"); }
    void commit() override { exec("COMMIT"); }
    void rollback() noexcept override;
    sqlite3* raw() const { return db_.get(); }

  private:
    struct Close {
        void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
    };
    std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace qimu::sql
