// SQLite: a writer connection, a pool of readers, and a thread that checkpoints the log.
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "codes.h"
#include "db/database.h"
#include "db/migrations.h"
#include "db/sqlite.h"

namespace qimu {

namespace {

void configure(sql::SqliteDb& db) {
    // Documents are about a megabyte each and rewritten whole: large pages make that a few dozen
    // page writes instead of hundreds (only takes effect when the database is created).
    db.exec("PRAGMA page_size=65536");
    db.exec("PRAGMA journal_mode=WAL");
    // FULL: an acknowledged write survives a power cut, not only a crash of the server.
    db.exec("PRAGMA synchronous=FULL");
    db.exec("PRAGMA foreign_keys=ON");
    // The log is checkpointed often, but keep its file from staying large after a burst.
    db.exec("PRAGMA journal_size_limit=67108864");
}

// SQL function of one text argument computed by `f`, for migrations that fill new columns.
template <std::string (*f)(std::string_view)>
void addTextFunction(sql::SqliteDb& db, const char* name) {
    auto call = [](sqlite3_context* c, int, sqlite3_value** v) {
        auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v[0]));
        std::string out = f(p ? std::string_view(p, sqlite3_value_bytes(v[0])) : "");
        sqlite3_result_text64(c, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    };
    sqlite3_create_function_v2(db.raw(), name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, call,
                               nullptr, nullptr, nullptr);
}

// Copies the write-ahead log back into the database on a thread of its own, so that no write
// waits for it (a checkpoint of a few megabytes with its fsync takes tens of milliseconds).
class Checkpointer {
  public:
    Checkpointer(const std::filesystem::path& file, sql::SqliteDb& writer)
        : db_(file.string()), writer_(writer) {
        db_.exec("PRAGMA journal_mode=WAL");  // opens the log, or checkpoints find none
        pages_ = static_cast<int>(kLogBytes /
                                  std::max<std::int64_t>(db_.scalar("PRAGMA page_size"), 512));
        writer_.exec("PRAGMA wal_autocheckpoint=0");
        sqlite3_wal_hook(writer_.raw(), &Checkpointer::onCommit, this);
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~Checkpointer() {
        {
            // Under the lock: between the thread's look at the stop flag and its wait, a
            // request and its notification would be lost, and the join below never end.
            std::lock_guard lock(mutex_);
            thread_.request_stop();
        }
        wake_.notify_one();
        thread_.join();
        sqlite3_wal_hook(writer_.raw(), nullptr, nullptr);
    }

  private:
    static constexpr std::int64_t kLogBytes = 4 * 1024 * 1024;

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
            wake_.wait(lock, [&] { return due_ || stop.stop_requested(); });
            if (!due_) continue;
            due_ = false;
            lock.unlock();
            sqlite3_wal_checkpoint_v2(db_.raw(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                      nullptr);
            lock.lock();
        }
    }

    sql::SqliteDb db_;
    sql::SqliteDb& writer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    int pages_ = 0;  // log pages that make a checkpoint due
    std::jthread thread_;
};

class SqliteBackend : public Backend {
  public:
    explicit SqliteBackend(const std::filesystem::path& file)
        : file_(file), writer_(file.string()) {
        configure(writer_);
        addTextFunction<&numericShortId>(writer_, "qimu_short_id");
        addTextFunction<&inviteCodeFor>(writer_, "qimu_invite_code");
        migrate(writer_);
        checkpointer_ = std::make_unique<Checkpointer>(file, writer_);
    }

    std::unique_ptr<sql::Db> acquire() override {
        {
            std::lock_guard lock(poolMutex_);
            if (!idle_.empty()) {
                auto conn = std::move(idle_.back());
                idle_.pop_back();
                return conn;
            }
        }
        auto conn = std::make_unique<sql::SqliteDb>(file_.string());
        conn->exec("PRAGMA foreign_keys=ON");
        return conn;
    }

    void release(std::unique_ptr<sql::Db> conn) noexcept override {
        std::lock_guard lock(poolMutex_);
        idle_.push_back(std::move(conn));
    }

    void transact(const std::function<void(sql::Db&)>& body) override {
        std::lock_guard lock(writeMutex_);
        sql::Transaction tx(writer_);
        body(writer_);
        tx.commit();
    }

  private:
    std::filesystem::path file_;
    std::mutex writeMutex_;
    sql::SqliteDb writer_;
    std::mutex poolMutex_;
    std::vector<std::unique_ptr<sql::Db>> idle_;
    std::unique_ptr<Checkpointer> checkpointer_;  // last: stops before the writer closes
};

}  // namespace

std::unique_ptr<Backend> openSqlite(const std::filesystem::path& file) {
    return std::make_unique<SqliteBackend>(file);
}

}  // namespace qimu
