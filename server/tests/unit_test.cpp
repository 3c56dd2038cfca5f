// Pure functions of the server: tokens, user input rules, the command line.
#include <gtest/gtest.h>

#include "codes.h"
#include "crypto.h"
#include "options.h"
#include "rate_limit.h"
#include "validation.h"

namespace qimu {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// A secret with every byte set to fill, so different fills give different secrets.
Secret secretOf(unsigned char fill) {
    Secret s;
    s.fill(fill);
    return s;
}

TEST(Tokens, RoundTripAndRefusals) {
    initCrypto();
    TokenSigner signer(secretOf(1));
    auto now = Clock::now();
    // A token for u123 that expires one hour from now.
    std::string token = signer.issue("u123", now + 1h);
    EXPECT_EQ(signer.verify(token, now), "u123");

    std::string flippedMac = token;
    // Changing the last character breaks the signature while leaving the payload intact.
    flippedMac.back() = flippedMac.back() == 'A' ? 'B' : 'A';
    // A payload naming another user, carrying the original signature.
    std::string otherUser = TokenSigner(secretOf(1)).issue("u999", now + 1h);
    // Joins the part before '.' from u999's token with the '.' and signature of u123's token.
    std::string swapped = otherUser.substr(0, otherUser.find('.')) + token.substr(token.find('.'));

    struct Case {
        const char* what;
        std::string token;
        Clock::time_point at;
    };
    // Every case must be refused: late times, a foreign secret, altered or missing signatures, and
    // malformed input. verify's result must test false.
    for (const Case& c : std::vector<Case>{
             {"expired", token, now + 2h},
             {"exactly at expiry", token, now + 1h + 1s},
             {"signed with another secret", TokenSigner(secretOf(2)).issue("u123", now + 1h), now},
             {"signature changed", flippedMac, now},
             {"payload swapped", swapped, now},
             {"no signature", token.substr(0, token.find('.')), now},
             {"empty", "", now},
             {"garbage", "not.a-token", now},
         })
        EXPECT_FALSE(signer.verify(c.token, c.at)) << c.what;
}

TEST(Passwords, HashAndCheck) {
    initCrypto();
    std::string hash = hashPassword("correct horse");
    // rfind at position 0 checks that the hash starts with the argon2id prefix.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(checkPassword(hash, "correct horse"));
    EXPECT_FALSE(checkPassword(hash, "correct hors"));
    // Two hashes of the same password differ, so each hash carries its own salt.
    EXPECT_NE(hashPassword("correct horse"), hash);  // salted
}

TEST(Validation, PhonesNamesPasswords) {
    for (auto p : {"13800138000", "19912345678"}) EXPECT_TRUE(isPhone(p)) << p;
    // Refused are: a second digit of 2, 10 or 12 digits, a letter, and a plus prefix.
    for (auto p : {"12800138000", "1380013800", "138001380000", "1380013800a", "+8613800138"})
        EXPECT_FALSE(isPhone(p)) << p;

    for (auto n : {"alice", "张三", "a1", "user_01"}) EXPECT_TRUE(isUserName(n)) << n;
    // Refused are: one character, a phone-shaped name, "12", whitespace, invalid UTF-8, and 33
    // characters.
    for (auto n : {"a", "13800138000", "12", "has space", "tab\tname", "\xff\xfe",
                   "abcdefghijklmnopqrstuvwxyz0123456"})
        EXPECT_FALSE(isUserName(n)) << n;

    // Six characters is accepted; five is refused.
    EXPECT_TRUE(isPassword("123456"));
    EXPECT_TRUE(isPassword("密码密码密码"));  // six characters, eighteen bytes
    EXPECT_FALSE(isPassword("12345"));
    // 65 characters is too many, so the upper bound is at most 64.
    EXPECT_FALSE(isPassword(std::string(65, 'x')));
    EXPECT_FALSE(isPassword("12345\xc3"));  // cut UTF-8
}

// The expected codes are fixed values. Every client must derive the same ones from a uid.
TEST(Codes, MatchWhatEveryClientDerives) {
    struct Case {
        const char* uid;
        const char* invite;
        const char* shortId;
    };
    for (const Case& c : std::vector<Case>{
             {"abc", "QIMU-H4GFWSMC", "90920331"},
             {"8b187c077e142d1892b06b1e", "QIMU-697RWAVV", "76158336"},
             {"  abc ", "QIMU-H4GFWSMC", "90920331"},  // trimmed
             {"你好😀", "QIMU-ZK5F3P2H", "70852563"},   // hashed as UTF-16 code units
         }) {
        EXPECT_EQ(inviteCodeFor(c.uid), c.invite) << c.uid;
        EXPECT_EQ(numericShortId(c.uid), c.shortId) << c.uid;
        EXPECT_TRUE(isInviteCode(c.invite));
    }
    // An empty uid yields the same code as a fixed fallback uid.
    EXPECT_EQ(inviteCodeFor(""), inviteCodeFor("qimu-anonymous"));
    // A whitespace-only uid trims to nothing and gives an empty short id.
    EXPECT_EQ(numericShortId(" "), "");
    for (auto bad :
         {"QIMU-H4GFWSM", "QIMU-H4GFWSMCC", "qimu-H4GFWSMC", "QIMU-H4GFWSMI", "QIMU H4GFWSMC"})
        EXPECT_FALSE(isInviteCode(bad)) << bad;
    // The middle four digits of an 11-digit number are masked; shorter input comes back unchanged.
    EXPECT_EQ(maskPhone("13812341234"), "138****1234");
    EXPECT_EQ(maskPhone("1234567"), "1234567");
}

TEST(Validation, PlainTextAndTrim) {
    // Each case is (text, multiline allowed, expected result). A newline or tab passes only when
    // multiline is set, while NUL, DEL, BEL and cut UTF-8 are always refused.
    for (auto [text, multiline, ok] : std::vector<std::tuple<std::string, bool, bool>>{
             {"产品组 · 小王", false, true},
             {"two\nlines", false, false},
             {"two\nlines\tand tab", true, true},
             {std::string("nul\0", 4), true, false},
             {"del\x7f", true, false},
             {"bell\x07", true, false},
             {"cut\xe4\xbd", false, false},
         })
        EXPECT_EQ(isPlainText(text, multiline), ok) << text;
    // Both ends are stripped of ASCII whitespace and U+3000.
    EXPECT_EQ(trim(" \t\u3000备注\u3000 \n"), "备注");
    EXPECT_EQ(trim("\u3000"), "");
}

TEST(RateLimit, CountsPerKeyWithinItsWindow) {
    // Two requests per key in each 60-second window.
    RateLimiter limit(2, std::chrono::seconds(60));
    auto t0 = RateLimiter::Clock::now();
    EXPECT_TRUE(limit.allow("a", t0));
    EXPECT_TRUE(limit.allow("a", t0 + std::chrono::seconds(1)));
    // A third request at 59 s is still inside the first window and is refused.
    EXPECT_FALSE(limit.allow("a", t0 + std::chrono::seconds(59)));
    // Each key has its own count, so b is allowed at the same moment.
    EXPECT_TRUE(limit.allow("b", t0 + std::chrono::seconds(59)));
    // At 60 s the window started at t0 has ended, and counting restarts.
    EXPECT_TRUE(limit.allow("a", t0 + std::chrono::seconds(60)));  // a new window
}

TEST(Options, CommandLine) {
    std::string error;
    // Port 0 is accepted.
    auto o = parseOptions({"--host", "0.0.0.0", "--port", "0", "--data", "/d", "--dev-sms"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->host, "0.0.0.0");
    EXPECT_EQ(o->port, 0);
    EXPECT_EQ(o->args.dataDir, "/d");
    EXPECT_TRUE(o->devSms);
    // Without a command, the server itself is to run.
    EXPECT_EQ(o->command, nullptr);

    // --data before or after the command; a negative number is an argument, not an option.
    for (auto args : std::vector<std::vector<std::string>>{
             {"--data", "/d", "grant-points", "bob", "-5", "--reason", "x y"},
             {"grant-points", "bob", "--data", "/d", "-5", "--reason", "x y"}}) {
        // Both orders must parse alike: --data can come before or after the command, and "-5"
        // counts as a positional argument.
        o = parseOptions(args, error);
        ASSERT_TRUE(o) << error;
        ASSERT_NE(o->command, nullptr);
        EXPECT_EQ(o->command->name, "grant-points");
        EXPECT_EQ(o->args.dataDir, "/d");
        EXPECT_EQ(o->args.positional, (std::vector<std::string>{"bob", "-5"}));
        EXPECT_EQ(o->args.value("--reason"), "x y");
    }
    // --help after a command sets help and still records the command.
    o = parseOptions({"set-version", "--help"}, error);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->help);
    EXPECT_EQ(o->command->name, "set-version");

    for (auto args : std::vector<std::vector<std::string>>{{"--port", "70000"},
                                                           {"--port", "12ab"},
                                                           {"--port"},
                                                           {"add-user"},
                                                           {"add-user", "a", "b"},
                                                           {"grant-points", "bob", "5", "--bogus"},
                                                           {"grant-points", "bob", "5", "--reason"},
                                                           {"add-user", "bob", "--port", "1"},
                                                           {"frobnicate"},
                                                           {"--dev-sms", "--sms-sender", "/x"},
                                                           {"--bogus"}}) {
        // Cleared each time, so every failure must set its own message.
        error.clear();
        EXPECT_FALSE(parseOptions(args, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, DefaultDataFolderFollowsXdg) {
    // Saves HOME and XDG_DATA_HOME so they can be restored at the end.
    std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string savedXdg = xdg ? xdg : "";

    setenv("HOME", "/home/u", 1);
    setenv("XDG_DATA_HOME", "/data/xdg", 1);
    EXPECT_EQ(defaultDataDir(), "/data/xdg/qimu-server");
    setenv("XDG_DATA_HOME", "relative/path", 1);  // not absolute: ignored, as XDG says
    EXPECT_EQ(defaultDataDir(), "/home/u/.local/share/qimu-server");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(defaultDataDir(), "/home/u/.local/share/qimu-server");

    setenv("HOME", savedHome.c_str(), 1);
    // XDG_DATA_HOME is restored only if it was set before; otherwise it stays unset from the
    // earlier unsetenv.
    if (xdg) setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
}

}  // namespace
}  // namespace qimu
