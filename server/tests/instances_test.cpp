// Two servers on one PostgreSQL database, as behind a load balancer: whichever of them answers,
// accounts, sessions, documents and points behave as with one server.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "server_process.h"

namespace qimu::test {
namespace {

class Instances : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!onPostgres()) GTEST_SKIP() << "several servers share a PostgreSQL database";
        a = std::make_unique<ServerProcess>(data.path());
        b = std::make_unique<ServerProcess>(data.path());
    }
    const ServerProcess& either(int i) const { return i % 2 ? *b : *a; }

    TempDir data;
    std::unique_ptr<ServerProcess> a, b;
};

TEST_F(Instances, SessionsHoldOnBothServers) {
    std::string token = a->anonymousToken();
    auto me = b->call("GET", "/api/auth/me", nullptr, token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["uid"], a->call("GET", "/api/auth/me", nullptr, token).body["uid"]);

    ASSERT_EQ(b->call("POST", "/api/auth/logout", nullptr, token).status, 200);
    EXPECT_EQ(a->call("GET", "/api/auth/me", nullptr, token).status, 401);
    EXPECT_EQ(b->call("GET", "/api/auth/me", nullptr, token).status, 401);
}

// Writers race on one account, each sending every write to the other server than its last:
// the stamps of the stored writes all differ, and each stored write was based on the one
// stored before it, so no conditional write was lost.
TEST_F(Instances, ConcurrentConditionalWritesOfOneAccount) {
    std::string token = a->anonymousToken();
    constexpr int kWriters = 6, kRounds = 15;
    std::mutex mutex;
    std::map<std::int64_t, std::int64_t> baseOf;  // stored stamp -> the stamp it was based on
    std::map<std::int64_t, std::string> writeOf;
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                auto got = either(w + round).call("GET", "/api/sync/doc", nullptr, token).body;
                std::int64_t base =
                    got["updatedAt"].is_number() ? got["updatedAt"].get<std::int64_t>() : 0;
                std::string id = "w" + std::to_string(w) + "r" + std::to_string(round);
                auto r =
                    either(w + round + 1)
                        .call("PUT", "/api/sync/doc",
                              {{"baseUpdatedAt", base}, {"writeId", id}, {"data", {{"by", id}}}},
                              token);
                std::lock_guard lock(mutex);
                if (r.status == 409) {
                    ++refused;
                    continue;
                }
                ASSERT_EQ(r.status, 200) << r.body;
                std::int64_t stamp = r.body["updatedAt"];
                EXPECT_TRUE(baseOf.emplace(stamp, base).second) << "stamp given twice: " << stamp;
                writeOf[stamp] = id;
            }
        });
    for (auto& t : writers) t.join();
    ASSERT_FALSE(baseOf.empty());
    EXPECT_GT(refused, 0) << "the writers never met";
    std::int64_t previous = 0;
    for (const auto& [stamp, base] : baseOf) {
        EXPECT_GT(stamp, previous);
        EXPECT_EQ(base, previous) << "a write based on " << base << " was stored after "
                                  << previous;
        previous = stamp;
    }
    auto last = b->call("GET", "/api/sync/doc", nullptr, token).body;
    EXPECT_EQ(last["updatedAt"], previous);
    EXPECT_EQ(last["data"]["by"], writeOf[previous]);
}

// Kill -9 of one server while writers use both: every acknowledged write is there afterwards.
TEST_F(Instances, KillingOneServerLosesNoAcknowledgedWrite) {
    constexpr int kAccounts = 4;
    std::vector<std::string> tokens;
    for (int i = 0; i < kAccounts; ++i) tokens.push_back(either(i).anonymousToken());
    std::vector<int> acked(kAccounts, -1);
    std::atomic<int> total{0};
    std::atomic<bool> killed{false};
    std::vector<std::thread> writers;
    for (int i = 0; i < kAccounts; ++i)
        writers.emplace_back([&, i] {
            for (int seq = 0; !killed || seq % 2; ++seq) {
                // Alternating servers; the killed one answers nothing.
                auto r =
                    either(seq).call("PUT", "/api/sync/doc", {{"data", {{"seq", seq}}}}, tokens[i]);
                if (r.status != 200) continue;
                acked[i] = seq;
                ++total;
            }
        });
    while (total < 60) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    a->kill9();
    killed = true;
    for (auto& t : writers) t.join();
    for (int i = 0; i < kAccounts; ++i) {
        auto r = b->call("GET", "/api/sync/doc", nullptr, tokens[i]).body;
        EXPECT_GE(r["data"]["seq"].get<int>(), acked[i]) << "account " << i;
    }
}

// Redeeming points from both servers at once spends each point once.
TEST_F(Instances, RedeemBurstAcrossServersStaysConsistent) {
    std::string token = a->anonymousToken();
    std::string uid = a->call("GET", "/api/auth/me", nullptr, token).body["uid"];
    ASSERT_EQ(a->command({"grant-points", uid, "95"}).exitCode, 0);  // 9 days at 10 a day
    std::atomic<int> done{0}, short_{0};
    std::vector<std::thread> burst;
    for (int i = 0; i < 16; ++i)
        burst.emplace_back([&, i] {
            auto r = either(i).call("POST", "/api/points/redeem", {{"days", 1}}, token);
            if (r.body.value("ok", false))
                ++done;
            else if (r.body.value("error", "") == "INSUFFICIENT_POINTS")
                ++short_;
        });
    for (auto& t : burst) t.join();
    EXPECT_EQ(done, 9);
    EXPECT_EQ(short_, 7);
    auto me = b->call("GET", "/api/points/me", nullptr, token).body;
    EXPECT_EQ(me["points"], 5);
    auto logs = a->call("GET", "/api/points/logs", nullptr, token).body;
    EXPECT_EQ(
        std::ranges::count_if(logs["logs"], [](const json& l) { return l["action"] == "redeem"; }),
        9);
}

}  // namespace
}  // namespace qimu::test
