// Invite codes, finding people, friendship, remarks and invitation rewards over HTTP against the
// real server.
#include <gtest/gtest.h>

#include <fstream>

#include "codes.h"
#include "server_process.h"

namespace qimu::test {
namespace {

// Milliseconds in a day, the unit age() moves created_at by; for example age(who, 30) subtracts 30
// × 86,400,000 = 2,592,000,000.
constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;

// Each test gets its own data folder and one server started with --dev-sms; the helpers act as the
// given identity and hand back response bodies.
class Invite : public ::testing::Test {
  protected:
    using Identity = ServerProcess::Identity;

    // Only the body is returned and the status is dropped, so checks that need the HTTP status
    // call server.call directly.
    json get(const std::string& path, const Identity& who) const {
        return server.call("GET", path, nullptr, who.token).body;
    }
    json post(const std::string& path, const json& body, const Identity& who) const {
        return server.call("POST", path, body, who.token).body;
    }
    // The code is sent exactly as given; the tests pass padded or malformed codes through this
    // helper to check how the server reads them.
    json bind(const Identity& who, const std::string& code) const {
        return post("/api/invite/bind", {{"code", code}}, who);
    }
    json friends(const Identity& who) const { return get("/api/invite/friends", who); }
    // Writes a document whose data holds only "mine". The ASSERT inside a void helper ends only
    // this helper, not the calling test.
    void setProfile(const Identity& who, const json& mine) const {
        auto r = server.call("PUT", "/api/sync/doc", {{"data", {{"mine", mine}}}}, who.token);
        ASSERT_EQ(r.body["ok"], true);
    }
    // As if the account had signed up `days` ago.
    void age(const Identity& who, int days) const {
        // Writes straight into the database the running server uses, so the server sees the older
        // created_at on its next request.
        auto db = openDatabase(data.path());
        db->prepare("UPDATE accounts SET created_at = created_at - ? WHERE uid = ?")
            .bind(1, static_cast<std::int64_t>(days) * kDay)
            .bind(2, who.uid)
            .run();
    }
    // Identity is built as {token, uid}, and the uid comes from asking /api/auth/me with the new
    // token.
    Identity anonymous() const {
        std::string token = server.anonymousToken();
        return {token, server.call("GET", "/api/auth/me", nullptr, token).body["uid"]};
    }

    TempDir data;
    // Declared after data, so the folder exists before the server starts, and the server is
    // destroyed before the folder.
    ServerProcess server{data.path(), {"--dev-sms"}};
};

TEST_F(Invite, ClaimTakesOnlyTheCallersOwnCode) {
    Identity anon = anonymous();
    std::string code = inviteCodeFor(anon.uid);
    auto r = post("/api/invite/claim", {{"code", code}}, anon);
    EXPECT_EQ(r, (json{{"ok", true}, {"code", code}}));
    // Typed in lower case with spaces around it: the same code.
    std::string lower = code;
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(post("/api/invite/claim", {{"code", "  " + lower + " "}}, anon)["ok"], true);

    auto theirs = post("/api/invite/claim", {{"code", inviteCodeFor("someone-else")}}, anon);
    EXPECT_EQ(theirs["ok"], false);
    EXPECT_EQ(theirs["error"], "CODE_MISMATCH");
    // A missing code is an HTTP 400, while a wrong code is a 200 answer with ok false.
    EXPECT_EQ(server.call("POST", "/api/invite/claim", json::object(), anon.token).status, 400);
}

TEST_F(Invite, FriendshipIsMutualAndShowsDisplayFieldsOnly) {
    Identity a = server.phoneAccount("13800000001"), b = server.phoneAccount("13800000002");
    age(a, 30);  // neither is a new user: no reward in this test
    age(b, 30);
    setProfile(a, {{"nickname", "阿甲"}, {"avatar", "/uploads/avatars/0123456789abcdef.png"}});
    // Another client's avatar outside this server is not passed on to friends.
    setProfile(b, {{"nickname", "  阿乙  "}, {"avatar", "https://tracker.example/b.png"}});

    std::string codeA = inviteCodeFor(a.uid);
    // Spaces and a trailing newline around the code are accepted.
    auto bound = bind(b, "  " + codeA + "\n");
    EXPECT_EQ(bound["ok"], true);
    EXPECT_EQ(bound["bound"], true) << bound;

    // Both lists hold the one friendship, whichever side bound it.
    auto ofA = friends(a), ofB = friends(b);
    ASSERT_EQ(ofA["total"], 1);
    ASSERT_EQ(ofB["total"], 1);
    json fb = ofA["friends"][0], fa = ofB["friends"][0];
    EXPECT_EQ(fb["uid"], b.uid);
    EXPECT_EQ(fa["uid"], a.uid);
    EXPECT_EQ(fa["nickname"], "阿甲");
    EXPECT_EQ(fa["name"], "阿甲");
    EXPECT_EQ(fa["avatar"], "/uploads/avatars/0123456789abcdef.png");
    // The masked phone keeps the first three and last four digits of 13800000001.
    EXPECT_EQ(fa["phoneMasked"], "138****0001");
    EXPECT_EQ(fa["shortId"], numericShortId(a.uid));
    EXPECT_EQ(fa["remark"], "");
    EXPECT_TRUE(fa["username"].is_null());
    EXPECT_GT(fa["at"].get<std::int64_t>(), 0);
    EXPECT_EQ(fa["days"], 0);
    EXPECT_EQ(fb["nickname"], "阿乙");
    EXPECT_EQ(fb["avatar"], "");
    // The phone number itself never leaves the server.
    EXPECT_EQ(ofA.dump().find("13800000002"), std::string::npos);
    EXPECT_EQ(ofB.dump().find("13800000001"), std::string::npos);

    // These refusals are not HTTP errors: each comes back as ok true, bound false, with a reason
    // and a user-facing message.
    struct Refusal {
        const Identity* who;
        std::string code;
        const char* reason;
        const char* message;
    };
    for (const Refusal& r : std::vector<Refusal>{
             {&b, codeA, "EXISTS", "你们已经是好友了"},
             {&a, inviteCodeFor(b.uid), "EXISTS", "你们已经是好友了"},
             {&a, codeA, "SELF", "不能添加自己为好友"},
             {&a, "QIMU-22222222", "CODE_NOT_OWNED", "这个邀请码还没人认领"},
             {&a, "not a code", "CODE_NOT_OWNED", "这个邀请码还没人认领"},
         }) {
        auto answer = bind(*r.who, r.code);
        EXPECT_EQ(answer["ok"], true) << r.code;
        EXPECT_EQ(answer["bound"], false) << r.code;
        EXPECT_EQ(answer["reason"], r.reason) << r.code;
        EXPECT_EQ(answer["message"], r.message) << r.code;
    }
    // None of the refused binds added a second friendship row.
    EXPECT_EQ(friends(a)["total"], 1);

    // Adding people needs an account; an anonymous identity may still see its (empty) list.
    Identity anon = anonymous();
    auto refused = server.call("POST", "/api/invite/bind", {{"code", codeA}}, anon.token);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body["error"], "ACCOUNT_REQUIRED");
    EXPECT_EQ(friends(anon), (json{{"ok", true}, {"friends", json::array()}, {"total", 0}}));
}

TEST_F(Invite, RemarksArePrivateToEachSide) {
    Identity a = server.phoneAccount("13800000003"), b = server.phoneAccount("13800000004");
    ASSERT_EQ(bind(a, inviteCodeFor(b.uid))["bound"], true);

    auto set = post("/api/invite/remark", {{"uid", b.uid}, {"remark", "  产品组 · 小王 "}}, a);
    // Leading and trailing spaces are trimmed from the stored remark.
    EXPECT_EQ(set, (json{{"ok", true}, {"uid", b.uid}, {"remark", "产品组 · 小王"}}));
    EXPECT_EQ(friends(a)["friends"][0]["remark"], "产品组 · 小王");
    EXPECT_EQ(friends(b)["friends"][0]["remark"], "");

    EXPECT_EQ(
        post("/api/invite/remark", {{"uid", b.uid}, {"remark", std::string(20, 'x')}}, a)["ok"],
        true);
    // Validation failures are 400s, but remarking a non-friend is a 200 with an error field.
    struct Bad {
        json body;
        int status;
        const char* error;
    };
    Identity stranger = server.phoneAccount("13800000005");
    for (const Bad& c : std::vector<Bad>{
             {{{"uid", b.uid}, {"remark", "一二三四五六七八九十一二三四五六七八九十一"}},
              400,
              "TEXT_TOO_LONG"},
             {{{"uid", b.uid}, {"remark", "两\n行"}}, 400, "INVALID_TEXT"},
             {{{"uid", b.uid}, {"remark", 5}}, 400, "BAD_REQUEST"},
             {{{"remark", "x"}}, 400, "MISSING_FIELD"},
             {{{"uid", stranger.uid}, {"remark", "x"}}, 200, "NOT_FRIEND"},
         }) {
        auto r = server.call("POST", "/api/invite/remark", c.body, a.token);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.body["error"], c.error) << c.body;
        EXPECT_TRUE(r.body["message"].is_string());
    }
    // The twenty x's set before the loop survive, so none of the refused requests changed the
    // remark.
    EXPECT_EQ(friends(a)["friends"][0]["remark"], "xxxxxxxxxxxxxxxxxxxx");
    // An empty remark clears the stored one.
    EXPECT_EQ(post("/api/invite/remark", {{"uid", b.uid}, {"remark", ""}}, a)["remark"], "");
    EXPECT_EQ(friends(a)["friends"][0]["remark"], "");
}

TEST_F(Invite, ANewUsersFirstFriendshipRewardsBothSidesOnce) {
    Identity old = server.phoneAccount("13800000006");
    age(old, 30);
    Identity fresh = server.phoneAccount("13800000007");
    Identity fresher = server.phoneAccount("13800000008");
    // Reads points and membership days from /api/member/me.
    auto wallet = [&](const Identity& who) { return get("/api/member/me", who); };

    // The new user adds the old one: the caller is the invited one.
    auto r = bind(fresh, inviteCodeFor(old.uid));
    ASSERT_EQ(r["bound"], true);
    // The reward object reports only the caller's share: fresh, the new user, gets newUserDays 7,
    // while old's 100 points and 7 days show only in old's wallet.
    EXPECT_EQ(r["reward"], (json{{"inviterDays", 0}, {"inviterPoints", 0}, {"newUserDays", 7}}));
    EXPECT_EQ(wallet(old)["points"], 100);
    EXPECT_EQ(wallet(old)["member"]["daysLeft"], 7);
    EXPECT_EQ(wallet(fresh)["member"]["daysLeft"], 7);
    EXPECT_EQ(wallet(fresh)["points"], 0);
    auto logs = get("/api/points/logs", old)["logs"];
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["action"], "invite.reward");
    EXPECT_EQ(logs[0]["delta"], 100);
    EXPECT_EQ(friends(old)["friends"][0]["days"], 7);
    EXPECT_EQ(friends(fresh)["friends"][0]["days"], 7);

    // The old user adds another new one: the caller is the inviter.
    r = bind(old, inviteCodeFor(fresher.uid));
    // Here the caller is the inviter, so its share is filled in: 7 days and 100 points, making 200
    // points and 14 days in total.
    EXPECT_EQ(r["reward"], (json{{"inviterDays", 7}, {"inviterPoints", 100}, {"newUserDays", 0}}));
    EXPECT_EQ(wallet(old)["points"], 200);
    EXPECT_EQ(wallet(old)["member"]["daysLeft"], 14);

    // A new user is rewarded once: fresher already was.
    r = bind(fresh, inviteCodeFor(fresher.uid));
    EXPECT_EQ(r["bound"], true);
    // Both sides were already rewarded as new users, so the friendship is made but pays nothing.
    EXPECT_EQ(r["reward"], (json{{"inviterDays", 0}, {"inviterPoints", 0}, {"newUserDays", 0}}));
    EXPECT_EQ(wallet(fresh)["member"]["daysLeft"], 7);

    // Past the window, or with the campaign off, a friendship rewards nobody.
    Identity late = server.phoneAccount("13800000009");
    // Eight days old puts late outside the new-user window.
    age(late, 8);
    EXPECT_EQ(bind(late, inviteCodeFor(old.uid))["reward"]["newUserDays"], 0);
    // The catalog is rewritten while the server runs, and the next bind and /api/catalog/invite
    // already follow it without a restart.
    std::ofstream(data.path() / "catalog.json") << R"({"invite": {"invite": {"enabled": false,
        "inviterDays": 7, "inviterPoints": 100, "newUserDays": 7, "newUserWindowDays": 7}}})";
    Identity off = server.phoneAccount("13800000010");
    EXPECT_EQ(bind(off, inviteCodeFor(old.uid))["reward"]["newUserDays"], 0);
    // Still 200: neither late nor off earned old an inviter reward.
    EXPECT_EQ(wallet(old)["points"], 200);
    EXPECT_EQ(server.call("GET", "/api/catalog/invite").body["invite"]["enabled"], false);
}

TEST_F(Invite, FindingPeopleShowsMaskedFieldsOnly) {
    Identity a = server.phoneAccount("13800000011"), me = server.phoneAccount("13800000012");
    setProfile(a, {{"nickname", "阿甲"}});
    // Only these four fields are shown; the full phone number and other account data are left out.
    json owner = {{"uid", a.uid},
                  {"nickname", "阿甲"},
                  {"username", nullptr},
                  {"phoneMasked", "138****0011"}};

    EXPECT_EQ(get("/api/invite/resolve?phone=13800000011", me),
              (json{{"ok", true}, {"owner", owner}}));
    EXPECT_EQ(get("/api/invite/resolve?shortId=" + numericShortId(a.uid), me)["owner"], owner);
    EXPECT_EQ(get("/api/invite/preview?code=" + inviteCodeFor(a.uid), me)["owner"], owner);
    // An unknown number is not an error: owner is null in a normal answer.
    EXPECT_EQ(get("/api/invite/resolve?phone=13900000000", me)["owner"], nullptr);
    EXPECT_EQ(get("/api/invite/preview?code=QIMU-22222222", me)["owner"], nullptr);
    EXPECT_EQ(get("/api/invite/preview?code=nonsense", me)["owner"], nullptr);
    // Anonymous identities are nobody one can find by number.
    Identity anon = anonymous();
    EXPECT_EQ(get("/api/invite/resolve?shortId=" + numericShortId(anon.uid), me)["owner"], nullptr);

    // Each of these malformed queries, including both parameters at once and neither, is a 400
    // with a message.
    for (const char* query :
         {"phone=12800000000", "phone=1380000001", "shortId=01234567", "shortId=1234567",
          "phone=13800000011&shortId=12345678", "", "phone=%00"}) {
        auto r = server.call("GET", std::string("/api/invite/resolve?") + query, nullptr, me.token);
        EXPECT_EQ(r.status, 400) << query;
        EXPECT_TRUE(r.body["message"].is_string()) << query;
    }
    // Looking people up needs an account, just as binding does.
    for (const char* path :
         {"/api/invite/resolve?phone=13800000011", "/api/invite/preview?code=QIMU-22222222"}) {
        auto r = server.call("GET", path, nullptr, anon.token);
        EXPECT_EQ(r.status, 403) << path;
        EXPECT_EQ(r.body["error"], "ACCOUNT_REQUIRED");
    }
}

TEST_F(Invite, LookupsAreLimitedPerAccountAndPerAddress) {
    Identity target = server.phoneAccount("13800000020");
    std::string path = "/api/invite/resolve?phone=13800000020";
    // Counts how many of n identical lookups were answered with 200.
    auto lookups = [&](const Identity& who, int n) {
        int answered = 0;
        for (int i = 0; i < n; ++i)
            answered += server.call("GET", path, nullptr, who.token).status == 200;
        return answered;
    };
    // Per account: 30 an hour, binds included.
    Identity first = server.phoneAccount("13800000021");
    // 29 lookups plus the bind make 30, so the next lookup is the first one refused.
    EXPECT_EQ(lookups(first, 29), 29);
    EXPECT_EQ(bind(first, inviteCodeFor(target.uid))["bound"], true);
    auto limited = server.call("GET", path, nullptr, first.token);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body["error"], "TOO_MANY_LOOKUPS");
    // Previews share the same per-account counter as resolves.
    EXPECT_EQ(
        server.call("GET", "/api/invite/preview?code=QIMU-22222222", nullptr, first.token).status,
        429);

    // Per address: 100 an hour, whichever accounts ask (all of these come from loopback).
    Identity second = server.phoneAccount("13800000022"),
             third = server.phoneAccount("13800000023"),
             fourth = server.phoneAccount("13800000024");
    // The test expects 30 from first (29 lookups plus the bind, with the refused calls not
    // counted) and 30 each from second and third, which makes 90 of the address's 100, so only 10
    // of fourth's 15 are answered.
    EXPECT_EQ(lookups(second, 30), 30);
    EXPECT_EQ(lookups(third, 30), 30);
    EXPECT_EQ(lookups(fourth, 15), 10);
}

}  // namespace
}  // namespace qimu::test
