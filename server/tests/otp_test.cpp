// Sign-in by SMS code and phone binding over HTTP against the real server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "server_process.h"

namespace qimu::test {
namespace {

constexpr const char* kPhone = "13800138000";

class Otp : public ::testing::Test {
  protected:
    // The last code the development sender wrote for `phone`.
    std::string lastCode(const std::string& phone) const {
        std::ifstream in(data.path() / "dev-sms.log");
        std::string p, c, code;
        while (in >> p >> c)
            if (p == phone) code = c;
        return code;
    }

    json sendCode(const std::string& phone = kPhone) const {
        return server.call("POST", "/api/auth/otp/send", {{"phone", phone}}).body;
    }
    json verify(const std::string& code, const std::string& phone = kPhone) const {
        return server.call("POST", "/api/auth/otp/verify", {{"phone", phone}, {"code", code}}).body;
    }
    // Moves the pending code's clock back, as if `ms` had passed.
    void age(const char* column, std::int64_t ms) const {
        auto db = openDatabase(data.path());
        std::string q = std::string("UPDATE otp_codes SET ") + column + " = " + column + " - ?";
        db->prepare(q.c_str()).bind(1, ms).run();
    }
    static std::string wrongCode(const std::string& code) {
        return code == "000000" ? "111111" : "000000";
    }

    TempDir data;
    ServerProcess server{data.path(), {"--dev-sms"}};
};

TEST_F(Otp, FirstVerificationCreatesTheAccountLaterOnesSignIn) {
    ASSERT_EQ(sendCode()["ok"], true);
    std::string code = lastCode(kPhone);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat((data.path() / "dev-sms.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    auto first = verify(code);
    ASSERT_EQ(first["ok"], true) << first;
    EXPECT_EQ(first["isNew"], true);
    EXPECT_EQ(first["phone"], kPhone);
    auto me = server.call("GET", "/api/auth/me", nullptr, first["token"]).body;
    EXPECT_EQ(me["phone"], kPhone);
    EXPECT_EQ(me["type"], "user");

    // A code is used up by its success.
    EXPECT_EQ(verify(code)["ok"], false);

    age("sent_at", 61000);
    ASSERT_EQ(sendCode()["ok"], true);
    auto second = verify(lastCode(kPhone));
    ASSERT_EQ(second["ok"], true);
    EXPECT_EQ(second["isNew"], false);
    EXPECT_EQ(second["uid"], first["uid"]);

    // Password sign-in by phone number once a password is set; setting the first one takes a
    // code sent to the account's phone.
    age("sent_at", 61000);
    ASSERT_EQ(sendCode()["ok"], true);
    auto set =
        server.call("POST", "/api/auth/password",
                    {{"oldPassword", ""}, {"newPassword", "phone-pw"}, {"code", lastCode(kPhone)}},
                    second["token"]);
    ASSERT_EQ(set.body["ok"], true) << set.body;
    auto login =
        server.call("POST", "/api/auth/login", {{"username", kPhone}, {"password", "phone-pw"}});
    EXPECT_EQ(login.body["uid"], first["uid"]);
}

TEST_F(Otp, ResendIntervalPerNumber) {
    ASSERT_EQ(sendCode()["ok"], true);
    auto again = sendCode();
    EXPECT_EQ(again["ok"], false);
    EXPECT_EQ(again["error"], "OTP_TOO_FREQUENT");
    EXPECT_NE(again["message"].get<std::string>().find("秒后再试"), std::string::npos);
    EXPECT_EQ(sendCode("13900139000")["ok"], true);  // another number is not held up

    age("sent_at", 61000);
    EXPECT_EQ(sendCode()["ok"], true);
}

TEST_F(Otp, WrongCodesUseUpTheAttempts) {
    ASSERT_EQ(sendCode()["ok"], true);
    std::string code = lastCode(kPhone);
    for (int left = 4; left >= 1; --left) {
        auto r = verify(wrongCode(code));
        EXPECT_EQ(r["error"], "OTP_WRONG");
        EXPECT_NE(r["message"].get<std::string>().find(std::to_string(left)), std::string::npos);
    }
    EXPECT_EQ(verify(wrongCode(code))["error"], "OTP_LOCKED");
    // Even the right code no longer works, and a new one waits for the resend interval.
    EXPECT_EQ(verify(code)["ok"], false);
    EXPECT_EQ(sendCode()["error"], "OTP_TOO_FREQUENT");
}

TEST_F(Otp, ExpiredCodeAndInvalidInput) {
    ASSERT_EQ(sendCode()["ok"], true);
    std::string code = lastCode(kPhone);
    age("expires_at", 5 * 60 * 1000);
    EXPECT_EQ(verify(code)["error"], "OTP_EXPIRED");
    EXPECT_EQ(verify("123456", "13700137000")["error"], "OTP_EXPIRED");  // never sent

    for (const char* phone : {"1380013800", "23800138000", "1380013800x", ""}) {
        auto r = server.call("POST", "/api/auth/otp/send", {{"phone", phone}});
        EXPECT_EQ(r.status, 400) << phone;
        EXPECT_EQ(r.body["message"], "请输入正确的 11 位手机号");
    }
}

TEST_F(Otp, BindPhoneKeepsTheAccountAndRefusesATakenNumber) {
    std::string anon = server.anonymousToken();
    std::string uid = server.call("GET", "/api/auth/me", nullptr, anon).body["uid"];
    ASSERT_EQ(sendCode()["ok"], true);
    auto bad = server.call("POST", "/api/auth/bind-phone",
                           {{"phone", kPhone}, {"code", wrongCode(lastCode(kPhone))}}, anon);
    EXPECT_EQ(bad.body["error"], "OTP_WRONG");
    auto bound = server.call("POST", "/api/auth/bind-phone",
                             {{"phone", kPhone}, {"code", lastCode(kPhone)}}, anon);
    ASSERT_EQ(bound.body["ok"], true) << bound.body;
    EXPECT_EQ(bound.body["phone"], kPhone);
    auto me = server.call("GET", "/api/auth/me", nullptr, bound.body["token"]).body;
    EXPECT_EQ(me["uid"], uid);
    EXPECT_EQ(me["phone"], kPhone);
    EXPECT_EQ(me["type"], "user");  // reachable by SMS sign-in now

    // Signing in by that number now reaches the same account.
    age("sent_at", 61000);
    sendCode();
    EXPECT_EQ(verify(lastCode(kPhone))["uid"], uid);

    // Another account cannot take the number.
    std::string other = server.anonymousToken();
    age("sent_at", 61000);
    sendCode();
    auto taken = server.call("POST", "/api/auth/bind-phone",
                             {{"phone", kPhone}, {"code", lastCode(kPhone)}}, other);
    EXPECT_EQ(taken.body["ok"], false);
    EXPECT_EQ(taken.body["error"], "PHONE_TAKEN");
}

TEST(OtpSenders, NoSenderProgramSenderAndFailingSender) {
    TempDir data;
    {
        ServerProcess server(data.path());
        auto r = server.call("POST", "/api/auth/otp/send", {{"phone", kPhone}}).body;
        EXPECT_EQ(r["ok"], false);
        EXPECT_EQ(r["error"], "SMS_UNAVAILABLE");
        EXPECT_FALSE(r["message"].get<std::string>().empty());
    }

    // The sender gets the number as its one argument, with no shell between, and the code on
    // its standard input, where no process listing shows it.
    auto script = data.path() / "sender.sh";
    auto received = data.path() / "received";
    std::ofstream(script)
        << "#!/bin/sh\nread code\nprintf '%s|%s|%s\\n' \"$#\" \"$1\" \"$code\" >> '"
        << received.string() << "'\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        ServerProcess server(data.path(), {"--sms-sender", script.string()});
        ASSERT_EQ(server.call("POST", "/api/auth/otp/send", {{"phone", kPhone}}).body["ok"], true);
        std::string line;
        std::getline(std::ifstream(received), line);
        ASSERT_EQ(line.size(), std::string("1|13800138000|123456").size()) << line;
        EXPECT_EQ(line.substr(0, 14), "1|13800138000|");
        auto r = server.call("POST", "/api/auth/otp/verify",
                             {{"phone", kPhone}, {"code", line.substr(14)}});
        EXPECT_EQ(r.body["ok"], true);
    }

    // A sender that fails does not hold the number up for the resend interval.
    auto failing = data.path() / "fail.sh";
    std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    ServerProcess server(data.path(), {"--sms-sender", failing.string()});
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(
            server.call("POST", "/api/auth/otp/send", {{"phone", "13900139000"}}).body["error"],
            "SMS_SEND_FAILED");
}

}  // namespace
}  // namespace qimu::test
