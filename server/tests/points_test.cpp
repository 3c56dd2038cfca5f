// Points, their history, membership and the exchange between them, over HTTP against the real
// server, with the operator's grants.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "clock.h"
#include "server_process.h"

namespace qimu::test {
namespace {

// Milliseconds in a day, the unit of expiresAt and nowMs(); 7 * kDay is 604,800,000.
constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;

// Each test gets its own temp folder, a server on it with the development SMS sender, and one
// phone-signed-in account. Members are built in declaration order, so `server` sees a created
// folder and `me` a started server; reordering them would break the fixture.
class Points : public ::testing::Test {
  protected:
    // Only the parsed body is kept, so the HTTP status is not checked by callers of this helper.
    json get(const std::string& path) const {
        return server.call("GET", path, nullptr, me.token).body;
    }
    // Takes the days as json so a test could post any value; the reply carries ok, points, cost
    // and member, or error and message.
    json redeem(const json& days) const {
        return server.call("POST", "/api/points/redeem", {{"days", days}}, me.token).body;
    }
    // Writes under a temporary name and renames it over catalog.json, so the running server that
    // reads the file never sees half a catalog; a rename within one folder replaces the file in
    // one step.
    void writeCatalog(const std::string& text) const {
        std::ofstream(data.path() / "catalog.json.tmp") << text;
        std::filesystem::rename(data.path() / "catalog.json.tmp", data.path() / "catalog.json");
    }

    TempDir data;
    ServerProcess server{data.path(), {"--dev-sms"}};
    ServerProcess::Identity me = server.phoneAccount("13800138001");
};

// One account goes from empty through a grant, a redemption, a refused redemption, operator days
// and the lifetime tier, with balance, log and membership checked at each step.
TEST_F(Points, BalanceHistoryMembershipAndExchange) {
    EXPECT_EQ(get("/api/points/me"), (json{{"ok", true}, {"points", 0}}));
    EXPECT_EQ(get("/api/points/logs")["logs"], json::array());
    EXPECT_EQ(get("/api/member/me"), (json{{"ok", true},
                                           {"points", 0},
                                           {"member",
                                            {{"tier", "free"},
                                             {"expiresAt", 0},
                                             {"active", false},
                                             {"lifetime", false},
                                             {"daysLeft", 0}}}}));

    // The account is named by its phone number here and by its uid in the later grants; both are
    // accepted.
    auto granted = server.command({"grant-points", "13800138001", "250", "--reason", "内测奖励"});
    ASSERT_EQ(granted.exitCode, 0) << granted.err;
    EXPECT_EQ(get("/api/points/me")["points"], 250);

    // The default rate is 10 points a day.
    auto before = nowMs();
    // 7 days at 10 points cost 70, leaving 250 - 70 = 180.
    auto done = redeem(7);
    ASSERT_EQ(done["ok"], true) << done;
    EXPECT_EQ(done["points"], 180);
    EXPECT_EQ(done["cost"], 70);
    EXPECT_EQ(done["member"]["tier"], "pro");
    EXPECT_EQ(done["member"]["active"], true);
    EXPECT_EQ(done["member"]["daysLeft"], 7);
    // expiresAt is computed after `before` was taken, so it is at least before + 7 days; no upper
    // bound is checked.
    EXPECT_GE(done["member"]["expiresAt"].get<std::int64_t>(), before + 7 * kDay);

    // Two entries: the grant and the redemption.
    auto logs = get("/api/points/logs")["logs"];
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0]["action"], "redeem");  // newest first
    EXPECT_EQ(logs[0]["delta"], -70);
    EXPECT_EQ(logs[0]["balance"], 180);
    EXPECT_EQ(logs[0]["reason"], "兑换 7 天会员");
    EXPECT_EQ(logs[1]["action"], "admin.adjust");
    EXPECT_EQ(logs[1]["delta"], 250);
    EXPECT_EQ(logs[1]["reason"], "内测奖励");
    // With the newest entry first, the redemption's time is not earlier than the grant's.
    EXPECT_GE(logs[0]["at"].get<std::int64_t>(), logs[1]["at"].get<std::int64_t>());
    EXPECT_EQ(get("/api/points/logs?limit=1")["logs"].size(), 1u);
    // Both entries come back, so the default limit is at least 2.
    EXPECT_EQ(get("/api/points/logs?limit=0")["logs"].size(), 2u);  // not positive: the default

    // Too few points: refused, nothing taken, nothing added.
    auto short_ = redeem(30);
    // 30 days at 10 points need 300, more than the 180 left.
    EXPECT_EQ(short_["ok"], false);
    EXPECT_EQ(short_["error"], "INSUFFICIENT_POINTS");
    EXPECT_EQ(short_["message"], "积分不足：兑换 30 天需 300 积分，当前 180 分");
    // Neither the membership nor the log moved for the refused exchange.
    EXPECT_EQ(get("/api/member/me")["member"]["daysLeft"], 7);
    EXPECT_EQ(get("/api/points/logs")["logs"].size(), 2u);

    // Days added by the operator follow the running membership.
    ASSERT_EQ(server.command({"grant-days", me.uid, "30"}).exitCode, 0);
    // 30 operator days go on top of the 7 still running: 7 + 30 = 37.
    EXPECT_EQ(get("/api/member/me")["member"]["daysLeft"], 37);
    // Zero days passes here only because a tier is given; OperatorGrantsAreChecked shows
    // grant-days with 0 and no tier exits 2.
    ASSERT_EQ(server.command({"grant-days", me.uid, "0", "--tier", "lifetime"}).exitCode, 0);
    auto life = get("/api/member/me");
    EXPECT_EQ(life["member"]["tier"], "lifetime");
    EXPECT_EQ(life["member"]["lifetime"], true);
    EXPECT_EQ(life["member"]["active"], true);
    // A lifetime member cannot buy days, and the refusal leaves the balance at 180.
    EXPECT_EQ(redeem(1)["error"], "ALREADY_LIFETIME");
    EXPECT_EQ(get("/api/points/me")["points"], 180);
}

// Each malformed or misdirected operator command must fail with its expected exit code and a
// message on stderr, and the account must end exactly as it started.
TEST_F(Points, OperatorGrantsAreChecked) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    for (const Case& c : std::vector<Case>{
             {{"grant-points", "nobody", "5"}, 1},
             {{"grant-points", me.uid, "-1"}, 1},  // below zero
             {{"grant-points", me.uid, "0"}, 2},
             {{"grant-points", me.uid, "5x"}, 2},
             {{"grant-points", me.uid, "5", "--reason", "two\nlines"}, 2},
             {{"grant-days", me.uid, "0"}, 2},
             {{"grant-days", me.uid, "5", "--tier", "gold"}, 2},
             {{"grant-days", "nobody", "5"}, 1},
         }) {
        auto r = server.command(c.args);
        // On failure, the message shows the command and its account argument.
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args[2] << ": " << r.err;
        // Every refusal, whatever its code, explains itself on stderr.
        EXPECT_FALSE(r.err.empty());
    }
    // None of the refused commands left points, days or a log entry behind.
    EXPECT_EQ(get("/api/member/me"), (json{{"ok", true},
                                           {"points", 0},
                                           {"member",
                                            {{"tier", "free"},
                                             {"expiresAt", 0},
                                             {"active", false},
                                             {"lifetime", false},
                                             {"daysLeft", 0}}}}));
    EXPECT_EQ(get("/api/points/logs")["logs"], json::array());
}

// Redeems 2 days after each catalog rewrite; every closed case spoils one of two things, enabled
// being the boolean true or exchangeRate being a positive number.
TEST_F(Points, TheOperatorOpensAndClosesTheExchange) {
    ASSERT_EQ(server.command({"grant-points", me.uid, "100"}).exitCode, 0);
    struct Case {
        const char* config;
        const char* error;  // null: the exchange succeeds
        int cost;
    };
    // The open case is last: 2 days at 5 points cost 10, so the 100 points untouched by the
    // refusals become 90.
    for (const Case& c : std::vector<Case>{
             {R"({"enabled": false, "exchangeRate": 10})", "EXCHANGE_CLOSED", 0},
             {R"({"enabled": true, "exchangeRate": 0})", "EXCHANGE_CLOSED", 0},
             {R"({"enabled": true, "exchangeRate": "10"})", "EXCHANGE_CLOSED", 0},
             {R"({"enabled": "yes", "exchangeRate": 10})", "EXCHANGE_CLOSED", 0},
             {R"({"enabled": true, "exchangeRate": 5})", nullptr, 10},
         }) {
        // The running server reads the changed file.
        writeCatalog(std::string(R"({"points-config": {"config": )") + c.config + "}}");
        // Confirms the server has read this case's catalog before redeeming, so the exchange is
        // judged against it.
        EXPECT_EQ(get("/api/catalog/points-config")["config"], json::parse(c.config));
        auto r = redeem(2);
        if (c.error) {
            EXPECT_EQ(r["error"], c.error) << c.config;
            // A closed exchange takes no points.
            EXPECT_EQ(get("/api/points/me")["points"], 100);
        } else {
            EXPECT_EQ(r["ok"], true) << r;
            EXPECT_EQ(r["points"], 100 - c.cost);
        }
    }
}

// Four clients redeem one day at a time; after at least 40 acknowledgements the server is killed
// with SIGKILL and restarted on the same data, and the stored points, days and log must agree with
// each other.
TEST(PointsDurability, KillDuringRedeemBurstKeepsPointsAndDaysTogether) {
    TempDir data;
    auto server =
        std::make_unique<ServerProcess>(data.path(), std::vector<std::string>{"--dev-sms"});
    auto me = server->phoneAccount("13800138002");
    // 100000 points cover 10000 one-day exchanges, far more than are made before the kill, so no
    // client stops for lack of points.
    constexpr int kGranted = 100000, kRate = 10;
    ASSERT_EQ(server->command({"grant-points", me.uid, std::to_string(kGranted)}).exitCode, 0);

    // Counts only exchanges the server answered with ok, i.e. ones it reported done before the
    // kill.
    std::atomic<int> acked{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            for (;;) {
                auto r = server->call("POST", "/api/points/redeem", {{"days", 1}}, me.token).body;
                // After the kill a call gets no reply, whose body is null, so the thread ends.
                if (!r.is_object() || r.value("ok", false) != true) return;  // server gone
                ++acked;
            }
        });
    while (acked < 40) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    server->kill9();
    // Each client ends only after its first call that gets no ok, so joining waits until all of
    // them have met the dead server.
    for (auto& t : clients) t.join();

    // Restarted without --dev-sms: the old token is reused, so only the data folder has to carry
    // over.
    ServerProcess restarted(data.path());
    auto member = restarted.call("GET", "/api/member/me", nullptr, me.token).body;
    auto logs = restarted.call("GET", "/api/points/logs?limit=200", nullptr, me.token).body["logs"];
    std::int64_t points = member["points"], days = member["member"]["daysLeft"];
    // Every exchange that landed took its points and gave its day; none did one without the
    // other, and every acknowledged one landed.
    EXPECT_GE(days, acked.load());
    // Each landed day cost 10 points: 57 days, say, leave 100000 - 570 = 99430.
    EXPECT_EQ(points + kRate * days, kGranted);
    // One log entry per redeemed day.
    EXPECT_EQ(static_cast<std::int64_t>(logs.size()), days + 1);  // + the grant
    // Walks adjacent entries, newest first: each balance equals the older entry's balance plus its
    // own delta, so no step of the history is missing or out of order.
    for (size_t i = 0; i + 1 < logs.size(); ++i)
        EXPECT_EQ(logs[i]["balance"], logs[i + 1]["balance"].get<std::int64_t>() +
                                          logs[i]["delta"].get<std::int64_t>());
}

}  // namespace
}  // namespace qimu::test
