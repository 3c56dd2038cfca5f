// The server's database: a SQLite file of its own, or a PostgreSQL database that several servers
// share. Reads use a pool of connections. Every write runs in its own transaction, so it lands
// whole or not at all: on SQLite the writes go one at a time through a single connection; on
// PostgreSQL they run side by side in serialisable transactions, and one that collided with
// another is run again, so that what each reads stays true until it commits. The tables are
// grouped by area, one small class each.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "db/accounts.h"
#include "db/attempt_counts.h"
#include "db/documents.h"
#include "db/feedback.h"
#include "db/friends.h"
#include "db/notices.h"
#include "db/otp_codes.h"
#include "db/quotes.h"
#include "db/settings.h"
#include "db/sql.h"
#include "db/uploads.h"
#include "db/wallets.h"

namespace qimu {

// One engine's connections (database_sqlite.cpp, database_postgres.cpp).
class Backend {
  public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<sql::Db> acquire() = 0;
    virtual void release(std::unique_ptr<sql::Db> conn) noexcept = 0;
    // Runs `body` in one write transaction (again, when it collided with another).
    virtual void transact(const std::function<void(sql::Db&)>& body) = 0;
};

std::unique_ptr<Backend> openSqlite(const std::filesystem::path& file);
std::unique_ptr<Backend> openPostgres(const DatabaseSettings& settings);

class Database {
  public:
    // Opens the database (creating it when new) and brings its schema up to date: the
    // PostgreSQL database of `settings`, else the SQLite `file`.
    Database(const std::filesystem::path& file, const DatabaseSettings& settings = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sql::Engine engine() const { return engine_; }

    // A read connection of the pool for the lifetime of the lease.
    class Lease {
      public:
        explicit Lease(Database& db) : db_(db), conn_(db.backend_->acquire()) {}
        ~Lease() { db_.backend_->release(std::move(conn_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        sql::Db& operator*() { return *conn_; }
        sql::Db* operator->() { return conn_.get(); }

      private:
        Database& db_;
        std::unique_ptr<sql::Db> conn_;
    };
    Lease read() { return Lease(*this); }

    // Runs `body(sql::Db&)` in one write transaction and answers what it answers. An exception
    // rolls the transaction back. `body` may run more than once (see above), so it must not act
    // outside the database.
    template <class F>
    auto write(F&& body) {
        using R = decltype(body(std::declval<sql::Db&>()));
        if constexpr (std::is_void_v<R>) {
            backend_->transact([&](sql::Db& db) { body(db); });
        } else {
            std::optional<R> result;
            backend_->transact([&](sql::Db& db) { result.emplace(body(db)); });
            return std::move(*result);
        }
    }

  private:
    sql::Engine engine_;
    std::unique_ptr<Backend> backend_;

  public:
    // The areas, declared after the connections they use.
    Accounts accounts{*this};
    Documents documents{*this};
    OtpCodes otp{*this};
    Uploads uploads{*this};
    Wallets wallets{*this};
    Quotes quotes{*this};
    Friends friends{*this};
    Notices notices{*this};
    FeedbackBox feedback{*this};
    AttemptCounts attempts{*this};
};

}  // namespace qimu
