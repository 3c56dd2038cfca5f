// Accounts and tokens over HTTP against the real server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "context.h"
#include "crypto.h"
#include "server_process.h"

namespace qimu::test {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh data folder and a server on it; `data` is declared before `server`
// because members are built in declaration order, so the folder exists first.
class Auth : public ::testing::Test {
  protected:
    // Runs before any test signs its own tokens with `TokenSigner`.
    void SetUp() override { initCrypto(); }

    // Reads the signing secret where the server keeps it: the first row of server_secrets on
    // PostgreSQL, or otherwise the raw bytes of secret.key.
    Secret serverSecret() const {
        Secret s;
        if (onPostgres()) {
            auto db = openDatabase(data.path());
            auto q = db->prepare("SELECT value FROM server_secrets");
            if (q.step()) std::ranges::copy(q.blob(0), s.begin());
            return s;
        }
        std::ifstream in(data.path() / "secret.key", std::ios::binary);
        in.read(reinterpret_cast<char*>(s.data()), s.size());
        return s;
    }

    std::string uidOf(const std::string& token) const {
        return server.call("GET", "/api/auth/me", nullptr, token).body["uid"];
    }

    TempDir data;
    ServerProcess server{data.path()};
};

TEST_F(Auth, AnonymousIdentityAndProfile) {
    auto r = server.call("POST", "/api/auth/anonymous", json::object());
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["ok"], true);
    std::string token = r.body["token"];

    auto me = server.call("GET", "/api/auth/me", nullptr, token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.body["uid"], r.body["uid"]);
    EXPECT_EQ(me.body["type"], "anon");
    EXPECT_TRUE(me.body["username"].is_null());
    EXPECT_TRUE(me.body["phone"].is_null());
    EXPECT_EQ(me.body["hasPassword"], false);
    auto created = me.body["createdAt"].get<std::int64_t>();
    // createdAt is in milliseconds and must fall within 60 s of now.
    EXPECT_NEAR(static_cast<double>(created), static_cast<double>(nowMs()), 60000.0);

    // Each anonymous sign-in is a new identity.
    EXPECT_NE(uidOf(server.anonymousToken()), me.body["uid"]);
}

TEST_F(Auth, MissingForgedAndExpiredTokensAnswer401) {
    std::string good = server.anonymousToken();
    std::string uid = uidOf(good);
    Secret secret = serverSecret();
    Secret other = secret;
    // Flipping one bit gives a key that signs tokens the server must reject.
    other[0] ^= 1;

    // Covers no token, a malformed one, a wrong key, a past expiry, and a correctly signed token
    // for a uid that has no account.
    const std::vector<std::pair<const char*, std::string>> tokens{
        {"none", ""},
        {"garbage", "abc.def"},
        {"other secret", TokenSigner(other).issue(uid, 0, std::chrono::system_clock::now() + 1h)},
        {"expired", TokenSigner(secret).issue(uid, 0, std::chrono::system_clock::now() - 1s)},
        {"unknown account",
         TokenSigner(secret).issue("nobody", 0, std::chrono::system_clock::now() + 1h)},
    };
    // Every endpoint that needs a sign-in gets the same body; the 401 must come before any check
    // of the body or query.
    const std::vector<std::pair<const char*, const char*>> endpoints{
        {"GET", "/api/auth/me"},
        {"GET", "/api/sync/doc"},
        {"PUT", "/api/sync/doc"},
        {"POST", "/api/auth/password"},
        {"POST", "/api/auth/bind-phone"},
        {"POST", "/api/upload/avatar"},
        {"GET", "/api/points/me"},
        {"GET", "/api/points/logs?limit=5"},
        {"POST", "/api/points/redeem"},
        {"GET", "/api/member/me"},
        {"POST", "/api/catalog/quote/random"},
        {"POST", "/api/invite/claim"},
        {"GET", "/api/invite/friends"},
        {"GET", "/api/invite/resolve?phone=13800138000"},
        {"GET", "/api/invite/preview?code=QIMU-H4GFWSMC"},
        {"POST", "/api/invite/bind"},
        {"POST", "/api/invite/remark"},
        {"POST", "/api/feedback/submit"},
    };
    for (auto& [what, token] : tokens)
        for (auto& [method, path] : endpoints) {
            // The body is sent even with GET, and it must make no difference.
            auto r = server.call(method, path, json{{"data", json::object()}}, token);
            EXPECT_EQ(r.status, 401) << what << " " << method << " " << path;
            EXPECT_EQ(r.body["ok"], false);
            // Every kind of bad token yields the same message, so the answer does not reveal which
            // check failed.
            EXPECT_EQ(r.body["message"], "登录已过期，请重新登录");
        }
    // A token we signed ourselves with the server's secret is accepted: the check is the
    // signature, not a session table.
    auto forged = TokenSigner(secret).issue(uid, 0, std::chrono::system_clock::now() + 1h);
    EXPECT_EQ(server.call("GET", "/api/auth/me", nullptr, forged).status, 200);
}

TEST_F(Auth, TokensSurviveRestartAndSecretIsPrivate) {
    std::string token = server.anonymousToken();
    if (!onPostgres()) {  // there the secret lives in the database
        // The secret file must be readable and writable by its owner only, with no other
        // permission bits set.
        auto mode = std::filesystem::status(data.path() / "secret.key").permissions();
        EXPECT_EQ(mode & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    // A second server on the same folder reads the same secret, so a token issued by the first
    // server verifies there.
    ServerProcess second(data.path());  // same folder, same secret
    EXPECT_EQ(second.call("GET", "/api/auth/me", nullptr, token).status, 200);
}

TEST_F(Auth, AddUserThenPasswordSignIn) {
    auto created =
        runServerCommand({"--data", data.path().string(), "add-user", "alice"}, "s3cret-pw\n");
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(created.out.find("s3cret"), std::string::npos);

    auto ok =
        server.call("POST", "/api/auth/login", {{"username", "alice"}, {"password", "s3cret-pw"}});
    ASSERT_EQ(ok.body["ok"], true);
    auto me = server.call("GET", "/api/auth/me", nullptr, ok.body["token"]);
    EXPECT_EQ(me.body["username"], "alice");
    EXPECT_EQ(me.body["type"], "user");
    EXPECT_EQ(me.body["hasPassword"], true);

    // A wrong password, an empty password, an unknown user and empty fields all get one message
    // and no token.
    for (auto [name, pw] : std::vector<std::pair<const char*, const char*>>{
             {"alice", "wrong-pw"}, {"alice", ""}, {"bob", "s3cret-pw"}, {"", ""}}) {
        auto r = server.call("POST", "/api/auth/login", {{"username", name}, {"password", pw}});
        EXPECT_EQ(r.body["ok"], false) << name << "/" << pw;
        EXPECT_EQ(r.body["message"], "账号或密码错误");
        EXPECT_FALSE(r.body.contains("token"));
    }

    // The same name twice, a short password and a bad name are refused.
    EXPECT_EQ(runServerCommand({"--data", data.path().string(), "add-user", "alice"}, "another1\n")
                  .exitCode,
              1);
    // "12345" is 5 characters, under the minimum of 6.
    EXPECT_NE(
        runServerCommand({"--data", data.path().string(), "add-user", "carol"}, "12345\n").exitCode,
        0);
    // An all-digit name is refused, since it could be read as a phone number.
    EXPECT_NE(
        runServerCommand({"--data", data.path().string(), "add-user", "13800138000"}, "abcdef\n")
            .exitCode,
        0);
}

TEST_F(Auth, SetAndChangePassword) {
    std::string token = server.anonymousToken();
    // A new password ends the other sessions; the caller goes on with the token it gets.
    auto change = [&](const char* oldPw, const char* newPw) {
        auto r = server.call("POST", "/api/auth/password",
                             {{"oldPassword", oldPw}, {"newPassword", newPw}}, token);
        if (r.body.value("ok", false)) token = r.body["token"];
        return r;
    };
    // Too short, so it is refused before any password check.
    EXPECT_EQ(change("", "12345").body["error"], "WEAK_PASSWORD");
    // No password yet: the old one is not checked.
    auto first = change("", "first-pw");
    EXPECT_EQ(first.body["ok"], true);
    EXPECT_EQ(first.body["hasPassword"], true);
    EXPECT_EQ(server.call("GET", "/api/auth/me", nullptr, token).body["hasPassword"], true);

    // Once a password exists, the old one must be given and must match.
    EXPECT_EQ(change("", "second-pw").body["error"], "WRONG_PASSWORD");
    EXPECT_EQ(change("wrong", "second-pw").body["error"], "WRONG_PASSWORD");
    // A new password equal to the current one is refused.
    EXPECT_EQ(change("first-pw", "first-pw").body["error"], "SAME_PASSWORD");
    EXPECT_EQ(change("first-pw", "second-pw").body["ok"], true);
    // After the change, the first password no longer counts as the old one.
    EXPECT_EQ(change("first-pw", "third-pw").body["error"], "WRONG_PASSWORD");
}

TEST_F(Auth, LogoutEndsTheSessionAndMalformedBodiesAreRefused) {
    std::string token = server.anonymousToken();
    EXPECT_EQ(server.call("POST", "/api/auth/logout", json::object(), token).body["ok"], true);
    // After logout, the same token is refused.
    EXPECT_EQ(server.call("GET", "/api/auth/me", nullptr, token).status, 401);
    // Without a (valid) token there is nothing to end.
    EXPECT_EQ(server.call("POST", "/api/auth/logout", json::object(), token).body["ok"], true);

    // Malformed JSON gets 400 with the usual JSON error shape.
    auto r = server.send("POST", "/api/auth/login", "{not json", "application/json");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body["ok"], false);
    EXPECT_TRUE(r.body["message"].is_string());
    // A 100 KiB user name makes the body too large, and the server answers 413.
    auto huge = server.call("POST", "/api/auth/login",
                            {{"username", std::string(100 * 1024, 'a')}, {"password", "x"}});
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(huge.body["ok"], false);
    // Unknown paths also answer in JSON, with error NOT_FOUND.
    EXPECT_EQ(server.call("GET", "/api/nothing-here").body["error"], "NOT_FOUND");
}

TEST_F(Auth, CorsForTheAppScheme) {
    auto c = server.client();
    for (const char* origin : {"qimu://app"}) {
        // A preflight for a PUT with the app's custom headers, as a page on that origin would send
        // it.
        auto pre = c.Options("/api/sync/doc", {{"Origin", origin},
                                               {"Access-Control-Request-Method", "PUT"},
                                               {"Access-Control-Request-Headers",
                                                "authorization,content-type,x-device-id"}});
        ASSERT_TRUE(pre);
        // The preflight is answered with 204 and no body, echoing the exact origin rather than a
        // wildcard.
        EXPECT_EQ(pre->status, 204);
        EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), origin);
        std::string allowed = pre->get_header_value("Access-Control-Allow-Headers");
        for (const char* h : {"Authorization", "Content-Type", "X-Device-Id"})
            EXPECT_NE(allowed.find(h), std::string::npos) << h;
        EXPECT_NE(pre->get_header_value("Access-Control-Allow-Methods").find("PUT"),
                  std::string::npos);

        auto get = c.Get("/api/auth/me", {{"Origin", origin}});
        ASSERT_TRUE(get);
        EXPECT_EQ(get->status, 401);  // refusals carry CORS too, so the page can read them
        EXPECT_EQ(get->get_header_value("Access-Control-Allow-Origin"), origin);
    }
}

TEST(Catalog, BrandingDefaultsAndOperatorFile) {
    TempDir data;
    {
        ServerProcess server(data.path());
        auto r = server.call("GET", "/api/catalog/branding");  // no token needed
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body["ok"], true);
        // Without a catalog file, the branding fields are empty strings and the font list is an
        // empty array.
        EXPECT_EQ(r.body["pcLogo"], "");
        auto fonts = server.call("GET", "/api/catalog/fonts");
        EXPECT_EQ(fonts.status, 200);
        EXPECT_EQ(fonts.body["fonts"], json::array());
    }
    std::ofstream(data.path() / "catalog.json")
        << R"({"branding": {"pcLogo": "/uploads/brand.png", "name": "我的栖木"},
              "fonts": {"fonts": [{"id": "kai", "name": "楷体", "url": "/uploads/kai.woff2"}]}})";
    ServerProcess server(data.path());
    auto r = server.call("GET", "/api/catalog/branding");
    EXPECT_EQ(r.body["pcLogo"], "/uploads/brand.png");
    EXPECT_EQ(r.body["name"], "我的栖木");
    EXPECT_EQ(server.call("GET", "/api/catalog/fonts").body["fonts"][0]["name"], "楷体");
}

TEST(Cli, HelpAndBadArguments) {
    auto help = runServerCommand({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* word : {"--host", "--port", "--data", "--dev-sms", "--sms-sender", "add-user"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    auto bad = runServerCommand({"--frobnicate"});
    // An unknown option exits with 2 and names the option on stderr.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("--frobnicate"), std::string::npos);
}

TEST(Cli, StopsOnATermSignalRightAfterStart) {
    // The signal comes as soon as the server says it listens, which can be before it serves:
    // it must stop all the same (a hang here ends in the test's time-out).
    TempDir data;
    // Each iteration starts a server and destroys it at once; 30 rounds make the early-signal
    // timing likely to occur.
    for (int i = 0; i < 30; ++i) ServerProcess server(data.path());
}

TEST(Cli, PortInUseIsAClearFailure) {
    TempDir data;
    ServerProcess first(data.path());
    auto second = runServerCommand(
        {"--port", std::to_string(first.port()), "--data", (data.path() / "other").string()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("cannot listen"), std::string::npos) << second.err;
    // The failed start must never report that it is listening.
    EXPECT_EQ(second.out.find("listening"), std::string::npos);
}

// Signing out, a new password and a new phone number end the account's other sessions; changing
// how an account is signed in to takes more than its token.
TEST(Sessions, EndWithPasswordAndPhoneChangesAndNeedProof) {
    TempDir data;
    ServerProcess server(data.path(),
                         {"--dev-sms", "--abuse-limit", "logins-per-address=1000/600"});
    ASSERT_EQ(server.command({"add-user", "alice"}, "first-pw\n").exitCode, 0);
    auto login = [&] {
        auto r = server.call("POST", "/api/auth/login",
                             {{"username", "alice"}, {"password", "first-pw"}});
        return r.body.value("token", "");
    };
    auto status = [&](const std::string& token) {
        return server.call("GET", "/api/auth/me", nullptr, token).status;
    };
    // Two sessions of one account, standing for two devices.
    std::string laptop = login(), phone = login();

    // A new password: the caller goes on with the token it gets, the other session ends.
    auto changed = server.call("POST", "/api/auth/password",
                               {{"oldPassword", "first-pw"}, {"newPassword", "second-pw"}}, laptop);
    ASSERT_EQ(changed.body["ok"], true);
    std::string renewed = changed.body["token"];
    EXPECT_EQ(status(phone), 401);
    // The token that made the change also ends; only the returned one works.
    EXPECT_EQ(status(laptop), 401);
    EXPECT_EQ(status(renewed), 200);

    // Binding a phone number to a password account takes the password as well as the code.
    ASSERT_EQ(server.call("POST", "/api/auth/otp/send", {{"phone", "13800138000"}}).status, 200);
    json bind = {{"phone", "13800138000"}, {"code", server.lastSmsCode("13800138000")}};
    // The password is missing from the body, so the code alone is not enough proof.
    EXPECT_EQ(server.call("POST", "/api/auth/bind-phone", bind, renewed).body["error"],
              "PROOF_REQUIRED");
    bind["password"] = "first-pw";
    EXPECT_EQ(server.call("POST", "/api/auth/bind-phone", bind, renewed).body["error"],
              "WRONG_PASSWORD");
    bind["password"] = "second-pw";
    auto bound = server.call("POST", "/api/auth/bind-phone", bind, renewed);
    ASSERT_EQ(bound.body["ok"], true) << bound.body;
    // Binding also replaces the caller's token.
    EXPECT_EQ(status(renewed), 401);
    std::string current = bound.body["token"];
    EXPECT_EQ(status(current), 200);

    // Signing out ends it too.
    server.call("POST", "/api/auth/logout", json::object(), current);
    EXPECT_EQ(status(current), 401);

    // An account of a phone number sets its first password only with a code sent to it.
    auto other = server.phoneAccount("13900139000");
    auto set = [&](json body) {
        body["oldPassword"] = "";
        body["newPassword"] = "phone-pw";
        return server.call("POST", "/api/auth/password", body, other.token).body;
    };
    EXPECT_EQ(set(json::object())["error"], "PROOF_REQUIRED");
    // A guessed code is not accepted as proof.
    EXPECT_EQ(set({{"code", "000000"}})["ok"], false);
    auto db = openDatabase(data.path());
    // Moves every stored code's sent_at back by 61 000 ms before sending a fresh code to this
    // number.
    db->exec("UPDATE otp_codes SET sent_at = sent_at - 61000");
    ASSERT_EQ(server.call("POST", "/api/auth/otp/send", {{"phone", "13900139000"}}).status, 200);
    auto reset = set({{"code", server.lastSmsCode("13900139000")}});
    ASSERT_EQ(reset["ok"], true) << reset;
    // Setting the first password ends the session that asked for it.
    EXPECT_EQ(status(other.token), 401);
    EXPECT_EQ(status(reset["token"]), 200);
}

// An unknown name, an account without a password and a wrong password all run one hash check.
// Reported, not asserted: timing on a shared machine is noise.
TEST(Sessions, LoginTimingDoesNotTellAccountsApart) {
    TempDir data;
    ServerProcess server(data.path(),
                         {"--dev-sms", "--abuse-limit", "logins-per-address=1000/600"});
    ASSERT_EQ(server.command({"add-user", "bob"}, "right-pw\n").exitCode, 0);
    server.phoneAccount("13800138000");
    struct Case {
        const char* what;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{{"unknown user name", "nobody"},
                                           {"phone without a password", "13800138000"},
                                           {"wrong password", "bob"}}) {
        std::vector<double> ms;
        // Nine samples per case; after sorting, ms[4] is the median.
        for (int i = 0; i < 9; ++i) {
            auto start = std::chrono::steady_clock::now();
            auto r =
                server.call("POST", "/api/auth/login", {{"username", c.name}, {"password", "x"}});
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            // All three cases must give the same error code.
            EXPECT_EQ(r.body["error"], "INVALID_CREDENTIALS") << c.what;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("[sessions] login median, %s: %.1f ms\n", c.what, ms[ms.size() / 2]);
    }
}

}  // namespace
}  // namespace qimu::test
