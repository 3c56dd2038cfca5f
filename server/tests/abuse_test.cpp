// Abuse limits against the real server: bursts from one address are refused with 429 and a
// message saying when to try again, while another address is served as usual.
#include <gtest/gtest.h>

#include <fstream>

#include "server_process.h"

namespace qimu::test {
namespace {

// A one-shot request from a chosen loopback address.
int requestFrom(const ServerProcess& server, const std::string& address, const std::string& path,
                const std::string& body) {
    // The connection binds to the given loopback source address, so the server counts these
    // requests against that address rather than the test's usual one.
    RawConnection conn(server.port(), address);
    conn.send("POST " + path +
              " HTTP/1.1\r\nHost: t\r\nConnection: close\r\nContent-Type: "
              "application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body);
    // Gives only the status code; the body is not needed here.
    return conn.status();
}

// A refusal must carry 429, the error code, a message saying when to try again, and a Retry-After
// header.
void expectTooMany(const Reply& r, const char* what) {
    EXPECT_EQ(r.status, 429) << what;
    EXPECT_EQ(r.body["error"], "TOO_MANY_REQUESTS") << what;
    EXPECT_NE(r.body["message"].get<std::string>().find("后再试"), std::string::npos) << what;
    EXPECT_TRUE(r.headers.count("Retry-After")) << what;
}

TEST(Abuse, BurstsFromOneAddressAreRefusedOthersServed) {
    TempDir data;
    // Sign-ups allow 5 per hour and SMS sends 3 per hour, both per address.
    ServerProcess server(data.path(), {"--dev-sms", "--abuse-limit", "signups-per-address=5/3600",
                                       "--abuse-limit", "code-sends-per-address=3/3600"});
    struct Case {
        const char* what;
        int allowed;
        std::function<Reply(int)> attempt;
        std::string path, body;
    };
    for (const Case& c : std::vector<Case>{
             {"anonymous sign-ups", 5,
              [&](int) { return server.call("POST", "/api/auth/anonymous", json::object()); },
              "/api/auth/anonymous", "{}"},
             {"SMS codes", 3,
              [&](int i) {
                  // A different phone per attempt ("13800138000", "13800138001", and so on, up to
                  // "...03" on the refused try), so the refusal comes from the per-address count
                  // and not from any per-phone limit.
                  return server.call("POST", "/api/auth/otp/send",
                                     {{"phone", "1380013800" + std::to_string(i)}});
              },
              "/api/auth/otp/send", R"({"phone":"13900139000"})"},
         }) {
        // Exactly `allowed` attempts succeed, so the attempt at index `allowed` is the first one
        // over the limit.
        for (int i = 0; i < c.allowed; ++i) ASSERT_EQ(c.attempt(i).status, 200) << c.what << i;
        expectTooMany(c.attempt(c.allowed), c.what);
        EXPECT_EQ(requestFrom(server, "127.0.0.2", c.path, c.body), 200) << c.what;
    }
}

TEST(Abuse, WrongCodesCountAcrossCodesOfANumber) {
    TempDir data;
    ServerProcess server(data.path(),
                         {"--dev-sms", "--abuse-limit", "failed-codes-per-phone=3/86400"});
    const std::string phone = "13800138000";
    auto verify = [&](const std::string& code) {
        return server.call("POST", "/api/auth/otp/verify", {{"phone", phone}, {"code", code}});
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(server.call("POST", "/api/auth/otp/send", {{"phone", phone}}).status, 200);
        std::string code = server.lastSmsCode(phone);
        // Picks a six-digit code guaranteed to differ from the real one.
        std::string wrong = code == "000000" ? "111111" : "000000";
        if (round == 0) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(verify(wrong).body["error"], "OTP_WRONG");
            // A new code does not give the guesser a new start.
            auto db = openDatabase(data.path());
            // Moves every stored code's sent_at back by 61 000 ms before round 1 asks for a fresh
            // code.
            db->exec("UPDATE otp_codes SET sent_at = sent_at - 61000");
        } else {
            // Three failures against the first code already reach the 3-per-day limit, so even the
            // right new code is refused.
            expectTooMany(verify(code), "the right code after the guesses");
        }
    }
}

TEST(Abuse, UploadQuotaPerAccount) {
    TempDir data;
    ServerProcess server(data.path(), {"--abuse-limit", "uploads-per-account=2/86400",
                                       "--abuse-limit", "upload-bytes-per-account=1000/86400"});
    // The 8-byte PNG signature plus 200 filler bytes gives 208 bytes per upload.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\1');
    std::string first = server.anonymousToken(), second = server.anonymousToken();
    auto upload = [&](const std::string& token, const std::string& bytes) {
        return server.send("POST", "/api/upload/avatar", bytes, "image/png", token);
    };
    EXPECT_EQ(upload(first, png).status, 200);
    EXPECT_EQ(upload(first, png).status, 200);
    // Three uploads total 624 bytes, under 1000, so this refusal comes from the count of 2.
    expectTooMany(upload(first, png), "a third picture");
    // 208 + 700 = 908 bytes; after the second account's 208-byte upload, that makes 1116, over the
    // 1000-byte day.
    std::string big = png + std::string(700, '\1');
    // A fresh account starts with its own quota.
    EXPECT_EQ(upload(second, png).status, 200);
    expectTooMany(upload(second, big), "past the bytes of the day");
}

}  // namespace
}  // namespace qimu::test
