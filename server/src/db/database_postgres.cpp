// PostgreSQL: a bounded pool of connections shared by reads and writes. A lost connection is
// replaced by a new one at the next use; the request that met it fails with a message.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "db/database.h"
#include "db/migrations.h"
#include "db/postgres.h"

namespace qimu {

namespace {

using namespace std::chrono_literals;

// open_ counts the connections that are idle or lent and never exceeds size_. idle_ holds only
// returned connections that were usable at the time they were returned.
class PgBackend : public Backend {
  public:
    // A pool size below 1 is raised to 1. The first connection runs the migrations, then becomes
    // the first idle connection.
    explicit PgBackend(const DatabaseSettings& settings)
        : url_(settings.url), size_(std::max(settings.poolSize, 1)) {
        auto first = connectWhenUp(settings.waitForServer);
        try {
            migratePostgres(*first);
        } catch (const sql::Error& e) {
            throw sql::Error("cannot set up the tables in " + sql::describeAddress(url_) + ": " +
                             e.what());
        }
        open_ = 1;
        idle_.push_back(std::move(first));
    }

    std::unique_ptr<sql::Db> acquire() override {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Waits up to 30 s for an idle connection or for room to open one. A timeout is
            // reported as a lost connection so callers treat both cases alike.
            if (!free_.wait_for(lock, 30s, [&] { return !idle_.empty() || open_ < size_; }))
                throw sql::ConnectionLost("all " + std::to_string(size_) +
                                          " database connections stayed busy");
            // Nothing is idle but there is room, so the loop ends and a new connection is opened.
            if (idle_.empty()) break;
            auto conn = std::move(idle_.back());
            idle_.pop_back();
            // A dead idle connection is dropped from the count, and the loop looks again.
            if (conn->usable()) return conn;
            --open_;
            std::fprintf(stderr, "[db] a connection to %s was lost; opening a new one\n",
                         sql::describeAddress(url_).c_str());
        }
        // The slot is counted before unlocking, so other threads cannot open past size_ while this
        // one connects. A failed connect gives the slot back and wakes one waiter.
        ++open_;
        lock.unlock();
        try {
            return std::make_unique<sql::PgDb>(url_);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "[db] %s\n", e.what());
            lock.lock();
            --open_;
            free_.notify_one();
            throw sql::ConnectionLost(e.what());
        }
    }

    void release(std::unique_ptr<sql::Db> conn) noexcept override {
        // Every connection handed out by acquire is a PgDb, which this cast depends on.
        auto* pg = static_cast<sql::PgDb*>(conn.get());
        std::lock_guard lock(mutex_);
        if (pg->usable())
            idle_.push_back(std::unique_ptr<sql::PgDb>(static_cast<sql::PgDb*>(conn.release())));
        else
            --open_;
        free_.notify_one();
    }

    void transact(const std::function<void(sql::Db&)>& body) override {
        // A write that keeps colliding runs at most 30 times before the conflict reaches the
        // caller.
        constexpr int kAttempts = 30;
        for (int attempt = 1;; ++attempt) {
            auto conn = acquire();
            bool begun = false;
            try {
                sql::Transaction tx(*conn);
                begun = true;
                body(*conn);
                tx.commit();
                release(std::move(conn));
                return;
            } catch (const sql::Conflict&) {
                release(std::move(conn));
                if (attempt == kAttempts) throw;
                // A short random pause, so that the colliding writers do not meet again.
                thread_local std::minstd_rand random{std::random_device{}()};
                // The pause is random, from 0 up to 500 × attempt microseconds; on the third
                // attempt, for example, it is up to 1.5 ms.
                std::this_thread::sleep_for(std::chrono::microseconds(random() % (500 * attempt)));
            } catch (const sql::ConnectionLost& e) {
                release(std::move(conn));
                // A connection that died while idle: nothing was sent, so try on a new one.
                if (begun || attempt > 1) {
                    std::fprintf(stderr,
                                 "[db] a write failed, the database connection was lost: %s\n",
                                 e.what());
                    throw;
                }
            } catch (...) {
                release(std::move(conn));
                throw;
            }
        }
    }

  private:
    // The first connection, waiting for a database server that is starting (or not yet up).
    std::unique_ptr<sql::PgDb> connectWhenUp(std::chrono::seconds patience) {
        // Tries once a second until `patience` has passed, then fails with a message naming how
        // long it waited.
        auto until = std::chrono::steady_clock::now() + patience;
        for (;;) {
            try {
                return std::make_unique<sql::PgDb>(url_);
            } catch (const sql::ConnectionLost& e) {
                if (std::chrono::steady_clock::now() >= until)
                    throw sql::Error(std::string(e.what()) + " (waited " +
                                     std::to_string(patience.count()) + " s)");
                std::fprintf(stderr, "[db] waiting for the database: %s\n", e.what());
                std::this_thread::sleep_for(1s);
            }
        }
    }

    std::string url_;
    int size_;
    std::mutex mutex_;
    std::condition_variable free_;
    std::vector<std::unique_ptr<sql::PgDb>> idle_;
    int open_ = 0;  // connections open, idle or lent
};

}  // namespace

std::unique_ptr<Backend> openPostgres(const DatabaseSettings& settings) {
    return std::make_unique<PgBackend>(settings);
}

}  // namespace qimu
