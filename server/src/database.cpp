/*
 * Stores accounts, documents, SMS codes and upload ownership in one SQLite file. Every write goes
 * through write, which serializes writes on a single writer connection with one transaction each.
 * Reads lease a connection from a pool that grows to the largest number of reads running at once.
 * The writer's automatic checkpoints are off, so a Checkpointer thread copies the write-ahead log
 * into the database whenever a commit leaves the log at about four megabytes or more. Changes with
 * several steps run as one write, so no other write can come between their steps: finding or
 * creating a phone account, or counting SMS code attempts.
 */
#include "database.h"

#include <algorithm>
#include <condition_variable>

#include "crypto.h"

namespace qimu {

namespace {

void configure(sql::Db& db) {
    // Documents are about a megabyte each and rewritten whole: large pages make that a few dozen
    // page writes instead of hundreds (only takes effect when the database is created).
    db.exec("PRAGMA page_size=65536");
    // WAL lets the pooled read connections read while the writer commits.
    db.exec("PRAGMA journal_mode=WAL");
    // FULL: an acknowledged write survives a power cut, not only a crash of the server.
    db.exec("PRAGMA synchronous=FULL");
    // foreign_keys is set per connection, so Lease turns it on for every read connection too.
    db.exec("PRAGMA foreign_keys=ON");
    // The log is checkpointed often, but keep its file from staying large after a burst.
    db.exec("PRAGMA journal_size_limit=67108864");
}

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    uid TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    username TEXT UNIQUE,
    phone TEXT UNIQUE,
    password_hash TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS documents (
    uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    data TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS otp_codes (
    phone TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL,
    sent_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS uploads (
    name TEXT PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    created_at INTEGER NOT NULL
);
)sql";

constexpr const char* kAccountColumns =
    "SELECT uid, type, username, phone, password_hash, created_at FROM accounts ";

// Steps once. The column indexes follow kAccountColumns, and the nullable columns come back as
// optionals.
std::optional<Account> readAccount(sql::Stmt& s) {
    if (!s.step()) return std::nullopt;
    return Account{s.text(0), s.text(1), s.optText(2), s.optText(3), s.optText(4), s.int64(5)};
}

std::optional<Account> accountWhere(sql::Db& db, const char* where, const std::string& value) {
    // where must hold the single ? that value is bound to.
    auto s = db.prepare((std::string(kAccountColumns) + where).c_str());
    s.bind(1, value);
    return readAccount(s);
}

Account insertAccount(sql::Db& db, const std::string& type,
                      const std::optional<std::string>& username,
                      const std::optional<std::string>& phone,
                      const std::optional<std::string>& passwordHash, std::int64_t nowMs) {
    // 12 random bytes give a uid of 24 hex characters.
    Account a{randomHex(12), type, username, phone, passwordHash, nowMs};
    db.prepare(
          "INSERT INTO accounts (uid, type, username, phone, password_hash, created_at) "
          "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, a.uid)
        .bind(2, a.type)
        .bind(3, a.username)
        .bind(4, a.phone)
        .bind(5, a.passwordHash)
        .bind(6, a.createdAt)
        .run();
    return a;
}

}  // namespace

// Idle read connections, handed out one per request and returned afterwards.
struct Database::Pool {
    std::filesystem::path file;
    std::mutex mutex;
    std::vector<std::unique_ptr<sql::Db>> idle;
};

class Database::Lease {
  public:
    // Takes the most recently returned idle connection, or opens a new one when none is idle.
    // Connections are not closed, so the pool stays as large as the most reads that ran together.
    explicit Lease(std::shared_ptr<Pool> pool) : pool_(std::move(pool)) {
        std::lock_guard lock(pool_->mutex);
        if (!pool_->idle.empty()) {
            db_ = std::move(pool_->idle.back());
            pool_->idle.pop_back();
        }
        if (!db_) {
            db_ = std::make_unique<sql::Db>(pool_->file.string());
            db_->exec("PRAGMA foreign_keys=ON");
        }
    }
    // Returns the connection to the pool. pool_ is a shared_ptr, so the pool lives at least as
    // long as any lease.
    ~Lease() {
        std::lock_guard lock(pool_->mutex);
        pool_->idle.push_back(std::move(db_));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    sql::Db& operator*() { return *db_; }
    sql::Db* operator->() { return db_.get(); }

  private:
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<sql::Db> db_;
};

// Copies the write-ahead log back into the database on a thread of its own, so that no write
// waits for it (a checkpoint of a few megabytes with its fsync takes tens of milliseconds).
class Database::Checkpointer {
  public:
    Checkpointer(const std::filesystem::path& file, sql::Db& writer)
        : db_(file.string()), writer_(writer) {
        db_.exec("PRAGMA journal_mode=WAL");  // opens the log, or checkpoints find none
        auto pageSize = db_.prepare("PRAGMA page_size");
        pageSize.step();
        // With 64 KiB pages, 4 MiB / 65536 = 64 log pages make a checkpoint due. The 512 floor
        // keeps a zero page size from dividing by zero.
        pages_ = static_cast<int>(kLogBytes / std::max<std::int64_t>(pageSize.int64(0), 512));
        // With automatic checkpoints off, only this thread checkpoints, and none runs inside a
        // commit on the writer.
        writer_.exec("PRAGMA wal_autocheckpoint=0");
        // SQLite calls onCommit after each commit on the writer, with the number of pages now in
        // the log.
        sqlite3_wal_hook(writer_.raw(), &Checkpointer::onCommit, this);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~Checkpointer() {
        // Stop is requested before the notify, so the woken run sees the stop in its wait
        // predicate.
        thread_.request_stop();
        wake_.notify_one();
        thread_.join();
        // The hook is removed after the thread has ended and before this object goes away, since
        // the hook holds this pointer.
        sqlite3_wal_hook(writer_.raw(), nullptr, nullptr);
    }

  private:
    static constexpr std::int64_t kLogBytes = 4 * 1024 * 1024;

    // Runs on the committing thread, so it only raises the flag and wakes run rather than
    // checkpointing itself.
    static int onCommit(void* self, sqlite3*, const char*, int pages) {
        auto* c = static_cast<Checkpointer*>(self);
        if (pages >= c->pages_) {
            std::lock_guard lock(c->mutex_);
            c->due_ = true;
            c->wake_.notify_one();
        }
        return SQLITE_OK;
    }

    void run(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            // due_ is set under mutex_, so a wake between the check and the wait is not lost.
            wake_.wait(lock, [&] { return due_ || stop.stop_requested(); });
            if (!due_) continue;
            due_ = false;
            // The lock is dropped while checkpointing, so commits can mark the next checkpoint due
            // in the meantime.
            lock.unlock();
            // A PASSIVE checkpoint copies what it can without waiting for readers or the writer.
            // Whatever it cannot copy waits for a later checkpoint.
            sqlite3_wal_checkpoint_v2(db_.raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            lock.lock();
        }
    }

    sql::Db db_;
    sql::Db& writer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    int pages_ = 0;  // log pages that make a checkpoint due
    std::jthread thread_;
};

Database::Database(const std::filesystem::path& file)
    : writer_(std::make_unique<sql::Db>(file.string())), pool_(std::make_shared<Pool>()) {
    pool_->file = file;
    // configure runs before the schema, so page_size can take effect when the file is new.
    configure(*writer_);
    writer_->exec(kSchema);
    // Created last, once the writer is configured and the tables exist.
    checkpointer_ = std::make_unique<Checkpointer>(file, *writer_);
}

Database::~Database() = default;

Database::Lease Database::read() { return Lease(pool_); }

template <class F>
auto Database::write(F&& body) {
    // One mutex serializes every write on the single writer connection. A body that throws leaves
    // before commit is reached.
    std::lock_guard lock(writeMutex_);
    sql::Transaction tx(*writer_);
    // A void body returns nothing; otherwise the body's result is returned after the commit.
    if constexpr (std::is_void_v<decltype(body(*writer_))>) {
        body(*writer_);
        tx.commit();
    } else {
        auto result = body(*writer_);
        tx.commit();
        return result;
    }
}

Account Database::createAccount(const std::string& type, std::optional<std::string> username,
                                std::optional<std::string> passwordHash, std::int64_t nowMs) {
    return write([&](sql::Db& db) {
        return insertAccount(db, type, username, std::nullopt, passwordHash, nowMs);
    });
}

std::optional<Account> Database::findAccount(const std::string& uid) {
    auto db = read();
    return accountWhere(*db, "WHERE uid = ?", uid);
}

std::optional<Account> Database::findByLogin(const std::string& login) {
    auto db = read();
    // A username is tried before a phone number. If one account's username equals another
    // account's phone, the username match wins.
    if (auto a = accountWhere(*db, "WHERE username = ?", login)) return a;
    return accountWhere(*db, "WHERE phone = ?", login);
}

Account Database::phoneAccount(const std::string& phone, std::int64_t nowMs, bool& created) {
    return write([&](sql::Db& db) {
        auto found = accountWhere(db, "WHERE phone = ?", phone);
        // Lookup and insert share one transaction, so two sign-ins with the same new phone create
        // one account. created tells the caller which case happened.
        created = !found;
        return found ? *found : insertAccount(db, "user", std::nullopt, phone, std::nullopt, nowMs);
    });
}

void Database::setPassword(const std::string& uid, const std::string& hash) {
    write([&](sql::Db& db) {
        db.prepare("UPDATE accounts SET password_hash = ? WHERE uid = ?")
            .bind(1, hash)
            .bind(2, uid)
            .run();
    });
}

bool Database::bindPhone(const std::string& uid, const std::string& phone) {
    return write([&](sql::Db& db) {
        auto holder = accountWhere(db, "WHERE phone = ?", phone);
        // Another account's phone is refused, while binding the account's own number again
        // succeeds. Binding also makes the account a user.
        if (holder && holder->uid != uid) return false;
        db.prepare("UPDATE accounts SET phone = ?, type = 'user' WHERE uid = ?")
            .bind(1, phone)
            .bind(2, uid)
            .run();
        return true;
    });
}

std::optional<StoredDoc> Database::document(const std::string& uid) {
    auto db = read();
    auto s = db->prepare("SELECT data, updated_at FROM documents WHERE uid = ?");
    s.bind(1, uid);
    if (!s.step()) return std::nullopt;
    return StoredDoc{s.text(0), s.int64(1)};
}

std::int64_t Database::putDocument(const std::string& uid, const std::string& data,
                                   std::int64_t nowMs) {
    return write([&](sql::Db& db) {
        auto prev = db.prepare("SELECT updated_at FROM documents WHERE uid = ?");
        prev.bind(1, uid);
        // Stamps only move forward: with a stored 5000 and a clock reading 4990, the new stamp is
        // 5001.
        std::int64_t stamp = prev.step() ? std::max(nowMs, prev.int64(0) + 1) : nowMs;
        db.prepare(
              "INSERT INTO documents (uid, data, updated_at) VALUES (?, ?, ?) "
              "ON CONFLICT(uid) DO UPDATE SET data = excluded.data, "
              "updated_at = excluded.updated_at")
            .bind(1, uid)
            .bindLarge(2, data)
            .bind(3, stamp)
            .run();
        return stamp;
    });
}

std::int64_t Database::reserveOtp(const std::string& phone, const std::string& codeHash,
                                  std::int64_t nowMs, const OtpPolicy& policy) {
    return write([&](sql::Db& db) -> std::int64_t {
        auto prev = db.prepare("SELECT sent_at FROM otp_codes WHERE phone = ?");
        prev.bind(1, phone);
        if (prev.step()) {
            // Returns the milliseconds still to wait without storing anything. Example: a code
            // sent at 1000, a 60000 ms interval and now at 31000 give 30000.
            std::int64_t wait = prev.int64(0) + policy.resendMs - nowMs;
            if (wait > 0) return wait;
        }
        // REPLACE overwrites the previous code for the phone and resets attempts to 0.
        db.prepare(
              "INSERT OR REPLACE INTO otp_codes (phone, code_hash, sent_at, expires_at, attempts) "
              "VALUES (?, ?, ?, ?, 0)")
            .bind(1, phone)
            .bind(2, codeHash)
            .bind(3, nowMs)
            .bind(4, nowMs + policy.ttlMs)
            .run();
        return 0;
    });
}

void Database::cancelOtp(const std::string& phone) {
    write([&](sql::Db& db) {
        db.prepare("DELETE FROM otp_codes WHERE phone = ?").bind(1, phone).run();
    });
}

OtpCheck Database::checkOtp(const std::string& phone, const std::string& codeHash,
                            std::int64_t nowMs, const OtpPolicy& policy, int& left) {
    return write([&](sql::Db& db) {
        auto s =
            db.prepare("SELECT code_hash, expires_at, attempts FROM otp_codes WHERE phone = ?");
        s.bind(1, phone);
        // A missing row and an expired row both answer Expired.
        if (!s.step() || s.int64(1) <= nowMs) return OtpCheck::Expired;
        std::string stored = s.text(0);
        int attempts = static_cast<int>(s.int64(2));
        auto drop = [&] {
            db.prepare("DELETE FROM otp_codes WHERE phone = ?").bind(1, phone).run();
        };
        // A matching code is deleted, so it works only once.
        if (stored == codeHash) {
            drop();
            return OtpCheck::Ok;
        }
        // left counts the tries remaining after this wrong one. With maxAttempts 5 and 3 earlier
        // wrong tries, left is 1; with 4 earlier wrong tries it is 0 and the code locks.
        left = policy.maxAttempts - attempts - 1;
        if (left <= 0) {
            // The last attempt is gone: the code can never be used, but the row stays so that
            // the resend interval still holds.
            db.prepare("UPDATE otp_codes SET attempts = ?, expires_at = 0 WHERE phone = ?")
                .bind(1, static_cast<std::int64_t>(policy.maxAttempts))
                .bind(2, phone)
                .run();
            return OtpCheck::Locked;
        }
        db.prepare("UPDATE otp_codes SET attempts = attempts + 1 WHERE phone = ?")
            .bind(1, phone)
            .run();
        return OtpCheck::Wrong;
    });
}

void Database::addUpload(const std::string& name, const std::string& uid, std::int64_t nowMs) {
    write([&](sql::Db& db) {
        db.prepare("INSERT INTO uploads (name, uid, created_at) VALUES (?, ?, ?)")
            .bind(1, name)
            .bind(2, uid)
            .bind(3, nowMs)
            .run();
    });
}

bool Database::removeUpload(const std::string& name, const std::string& uid) {
    return write([&](sql::Db& db) {
        // RETURNING yields a row only when a row of that name owned by uid was deleted, so a name
        // held by another account gives false.
        auto s = db.prepare("DELETE FROM uploads WHERE name = ? AND uid = ? RETURNING name");
        s.bind(1, name).bind(2, uid);
        bool removed = s.step();
        s.run();
        return removed;
    });
}

}  // namespace qimu
