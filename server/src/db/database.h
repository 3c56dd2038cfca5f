// The server's one SQLite database. Reads use a pool of connections; writes go one at a time
// through a single connection, each in its own transaction, so a write lands whole or not at all
// and time stamps can be ordered. The tables are grouped by area, one small class each.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "db/accounts.h"
#include "db/documents.h"
#include "db/feedback.h"
#include "db/friends.h"
#include "db/notices.h"
#include "db/otp_codes.h"
#include "db/quotes.h"
#include "db/sqlite.h"
#include "db/uploads.h"
#include "db/wallets.h"

namespace qimu {

class Database {
  public:
    // Opens the database (creating it when new) and brings its schema up to date.
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // A read connection of the pool for the lifetime of the lease.
    class Lease {
      public:
        explicit Lease(Database& db);
        ~Lease();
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
    // rolls the transaction back.
    template <class F>
    auto write(F&& body) {
        std::lock_guard lock(writeMutex_);
        sql::Transaction tx(*writer_);
        if constexpr (std::is_void_v<decltype(body(*writer_))>) {
            body(*writer_);
            tx.commit();
        } else {
            auto result = body(*writer_);
            tx.commit();
            return result;
        }
    }

  private:
    class Checkpointer;

    std::filesystem::path file_;
    std::mutex writeMutex_;
    std::unique_ptr<sql::Db> writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<sql::Db>> idle_;
    std::unique_ptr<Checkpointer> checkpointer_;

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
};

}  // namespace qimu
