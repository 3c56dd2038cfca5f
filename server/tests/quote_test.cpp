// The daily quote over HTTP against the real server: the sentence of the day, random sentences
// under the quota per device, and the operator's sentences.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>

#include "server_process.h"

namespace qimu::test {
namespace {

// Each test gets its own temp folder, a server on it, and one anonymous token; as in every
// fixture, members are built in declaration order.
class Quote : public ::testing::Test {
  protected:
    // Sends X-Device-Id only for a non-empty device, so an empty string tests the missing header;
    // the body is an empty JSON object.
    json random(const std::string& device, const std::string& token) const {
        httplib::Headers h;
        if (!device.empty()) h.emplace("X-Device-Id", device);
        return server.call("POST", "/api/catalog/quote/random", json::object(), token, h).body;
    }
    // Overwrites `name` in the data folder and returns its path for add-quotes.
    std::filesystem::path writeFile(const char* name, const std::string& text) const {
        std::ofstream(data.path() / name) << text;
        return data.path() / name;
    }

    TempDir data;
    ServerProcess server{data.path()};
    std::string token = server.anonymousToken();
};

TEST_F(Quote, SentenceOfTheDayIsTheSameForEveryoneAllDay) {
    auto first = server.call("GET", "/api/catalog/quote", nullptr, token).body;
    ASSERT_EQ(first["ok"], true) << first;
    // With no operator sentences yet, the day's sentence comes from the built-in set.
    EXPECT_EQ(first["source"], "builtin");
    for (const char* key : {"text", "author", "origin", "image"})
        EXPECT_TRUE(first["quote"][key].is_string()) << key;
    EXPECT_FALSE(first["quote"]["text"].get<std::string>().empty());
    // Ten characters, the length of a YYYY-MM-DD date.
    EXPECT_EQ(first["date"].get<std::string>().size(), 10u);

    // Another identity, no token at all, and sentences added meanwhile: the same sentence.
    ASSERT_EQ(server.command({"add-quotes", writeFile("more.tsv", "新句子一\t某人\n新句子二\n")})
                  .exitCode,
              0);
    // An empty token sends no Authorization header. The whole reply, source included, must equal
    // the first, so sentences added during the day do not change the day's choice.
    for (const std::string& t : {server.anonymousToken(), std::string()})
        EXPECT_EQ(server.call("GET", "/api/catalog/quote", nullptr, t).body, first);
}

// One server per time zone; each takes its date from the TZ it inherited at start.
TEST(QuoteDay, FollowsTheServersTimeZone) {
    // Fourteen hours east of UTC: a date that is never the one of twelve hours west.
    auto dateIn = [](const char* tz) {
        // Sets TZ only around the spawn and then restores the test process's value, or its
        // absence, so later tests run unchanged.
        TempDir data;
        const char* saved = getenv("TZ");
        std::string keep = saved ? saved : "";
        setenv("TZ", tz, 1);
        ServerProcess server(data.path());  // inherits TZ
        saved ? setenv("TZ", keep.c_str(), 1) : unsetenv("TZ");
        // The query comes after TZ is restored; the child's environment was fixed when it started.
        return server.call("GET", "/api/catalog/quote").body["date"].get<std::string>();
    };
    // Today's date in UTC moved by `shift`, in the server's date format.
    auto utcDate = [](std::chrono::hours shift) {
        std::time_t t =
            std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + shift);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[16];
        std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
        return std::string(text);
    };
    // A POSIX TZ offset counts hours west: XXX-14 is UTC+14 and YYY+12 is UTC-12, 26 hours apart,
    // so the two dates always differ.
    std::string east = dateIn("XXX-14"), west = dateIn("YYY+12");
    EXPECT_NE(east, west);
    // Both the date at the full offset and the one an hour short of it are accepted.
    EXPECT_TRUE(east == utcDate(std::chrono::hours(14)) || east == utcDate(std::chrono::hours(13)))
        << east;
    EXPECT_TRUE(west == utcDate(std::chrono::hours(-12)) ||
                west == utcDate(std::chrono::hours(-11)))
        << west;
}

// Device a draws ten times: used runs 1 to 10 and remaining 9 to 0; the eleventh draw is refused.
TEST_F(Quote, TenRandomSentencesPerDeviceAndDay) {
    std::string today = server.call("GET", "/api/catalog/quote").body["quote"]["text"];
    std::string previous = today;  // the first draw avoids the sentence of the day
    for (int n = 1; n <= 10; ++n) {
        auto r = random("qmd-device-a", token);
        ASSERT_EQ(r["ok"], true) << n << ": " << r;
        EXPECT_EQ(r["limited"], false);
        EXPECT_EQ(r["limit"], 10);
        EXPECT_EQ(r["used"], n);
        EXPECT_EQ(r["remaining"], 10 - n);
        // No draw repeats the one just before it.
        EXPECT_NE(r["quote"]["text"], previous) << "draw " << n << " repeated the last sentence";
        for (const char* key : {"author", "origin", "image", "source", "imageSource"})
            EXPECT_TRUE(r["quote"][key].is_string()) << key;
        previous = r["quote"]["text"];
    }
    auto limited = random("qmd-device-a", token);
    EXPECT_EQ(limited["ok"], false);
    EXPECT_EQ(limited["limited"], true);
    EXPECT_EQ(limited["limit"], 10);
    EXPECT_EQ(limited["used"], 10);
    EXPECT_EQ(limited["remaining"], 0);
    // A refused draw carries the counts but no sentence.
    EXPECT_FALSE(limited.contains("quote"));
    // The quota belongs to the device, whoever is signed in on it.
    EXPECT_EQ(random("qmd-device-a", server.anonymousToken())["limited"], true);
    // Device b has its own quota, so its first draw shows used 1.
    auto other = random("qmd-device-b", token);
    EXPECT_EQ(other["ok"], true);
    EXPECT_EQ(other["used"], 1);
}

TEST_F(Quote, DeviceIdIsRequiredAndChecked) {
    struct Case {
        std::string device;
        const char* error;
    };
    // 65 characters is one over the 64 accepted below; a space and non-ASCII letters are refused;
    // an empty device means no header at all.
    for (const Case& c : std::vector<Case>{{"", "DEVICE_ID_REQUIRED"},
                                           {std::string(65, 'a'), "DEVICE_ID_INVALID"},
                                           {"has space", "DEVICE_ID_INVALID"},
                                           {"设备", "DEVICE_ID_INVALID"}}) {
        httplib::Headers h;
        if (!c.device.empty()) h.emplace("X-Device-Id", c.device);
        auto r = server.call("POST", "/api/catalog/quote/random", json::object(), token, h);
        EXPECT_EQ(r.status, 400) << c.device;
        EXPECT_EQ(r.body["error"], c.error) << c.device;
    }
    // 64 characters is still accepted.
    EXPECT_EQ(random(std::string(64, 'a'), token)["ok"], true);
}

TEST_F(Quote, OperatorAddsAndReplacesSentences) {
    // Tab-separated fields: text, author, origin, image. The comment line and the blank line are
    // skipped, leaving the three sentences reported as added.
    auto file = writeFile("quotes.tsv",
                          "# 运营的句子\n"
                          "\n"
                          "行远自迩，登高自卑。\t《礼记》\t《礼记·中庸》\n"
                          "日日行，不怕千万里。\t\t\thttps://img.example.com/a.jpg\n"
                          "常常做，不怕千万事。\n");
    // After --replace, the day's sentence and every draw come from these three lines.
    auto replaced = server.command({"add-quotes", file.string(), "--replace"});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_NE(replaced.out.find("added 3"), std::string::npos) << replaced.out;
    // Adding the same file again adds nothing.
    EXPECT_NE(server.command({"add-quotes", file.string()}).out.find("added 0"), std::string::npos);

    std::set<std::string> texts{"行远自迩，登高自卑。", "日日行，不怕千万里。",
                                "常常做，不怕千万事。"};
    auto today = server.call("GET", "/api/catalog/quote").body;
    EXPECT_EQ(today["source"], "operator");
    EXPECT_TRUE(texts.count(today["quote"]["text"])) << today;
    // Six draws on a fresh device stay within its quota of 10; fields are checked for whichever
    // sentences come up.
    for (int i = 0; i < 6; ++i) {
        auto r = random("qmd-ops", token);
        ASSERT_TRUE(texts.count(r["quote"]["text"])) << r;
        if (r["quote"]["text"] == "日日行，不怕千万里。") {
            EXPECT_EQ(r["quote"]["image"], "https://img.example.com/a.jpg");
            // The image came from the sentence's own line, and imageSource says so.
            EXPECT_EQ(r["quote"]["imageSource"], "quote");
        }
        if (r["quote"]["text"] == "行远自迩，登高自卑。") {
            EXPECT_EQ(r["quote"]["author"], "《礼记》");
            EXPECT_EQ(r["quote"]["origin"], "《礼记·中庸》");
        }
    }

    // A bad line refuses the whole file.
    for (const char* bad :
         {"好句子\t\t\tjavascript:alert(1)\n", "\t没有句子\n", "", "带\x01控制字符\n"}) {
        auto r = server.command({"add-quotes", writeFile("bad.tsv", bad).string()});
        EXPECT_EQ(r.exitCode, 2) << bad;
    }
    // A missing file exits 1, not 2.
    EXPECT_EQ(server.command({"add-quotes", "/nonexistent.tsv"}).exitCode, 1);
}

}  // namespace
}  // namespace qimu::test
