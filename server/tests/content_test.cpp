// Operator content over HTTP against the real server: catalogue sections, the version
// catalogue, notices and feedback, with the operator commands that manage them while the server
// is serving.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server_process.h"

namespace qimu::test {
namespace {

// Each test gets its own data directory and a server running on it. Files written there are the
// ones the running server reads.
class Content : public ::testing::Test {
  protected:
    // Returns only the body and sends no token, so every section read here must be open to
    // signed-out callers.
    json get(const std::string& path) const { return server.call("GET", path).body; }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the server can read it.
    std::filesystem::path writeFile(const char* name, const std::string& text) const {
        std::ofstream(data.path() / name) << text;
        return data.path() / name;
    }

    TempDir data;
    ServerProcess server{data.path()};
};

TEST_F(Content, CatalogueSectionsHaveDefaultsTheOperatorReplaces) {
    // Open to signed-out users, each with the fields its callers read.
    struct Section {
        const char* path;
        const char* field;
    };
    // A pointer with an index also proves a minimum length. For example, "/tiers/2/price" needs at
    // least three tiers and "/icons/7/emoji" at least eight icons.
    for (const Section& s :
         std::vector<Section>{{"/api/catalog/support", "/support/siteUrl"},
                              {"/api/catalog/legal", "/legal/termsBody"},
                              {"/api/catalog/legal", "/legal/faq"},
                              {"/api/catalog/membership", "/tiers/2/price"},
                              {"/api/catalog/points-config", "/config/exchangeRate"},
                              {"/api/catalog/invite", "/invite/inviterDays"},
                              {"/api/catalog/checkin-icons", "/icons/7/emoji"},
                              {"/api/catalog/grade-levels", "/levels/4/years"}}) {
        auto r = get(s.path);
        EXPECT_EQ(r["ok"], true) << s.path;
        EXPECT_TRUE(r.contains(json::json_pointer(s.field))) << s.path << s.field;
    }
    // The first grade level is compared whole, including empty icon and image fields, so the
    // default table's shape is pinned down.
    EXPECT_EQ(
        get("/api/catalog/grade-levels")["levels"][0],
        (json{{"key", "primary"}, {"label", "小学"}, {"icon", ""}, {"image", ""}, {"years", 6}}));
    EXPECT_EQ(get("/api/catalog/legal")["legal"]["privacyTitle"], "隐私政策");

    // The operator's file replaces whole sections; the running server reads it at once.
    writeFile("catalog.json", R"({"support": {"support": {"siteUrl": "https://qimu.example.com",
        "phone": "400 000 0000"}}, "checkin-icons": {"icons": []}})");
    // The operator's support section replaces the default wholly. Only the two given fields
    // remain.
    EXPECT_EQ(get("/api/catalog/support")["support"],
              (json{{"siteUrl", "https://qimu.example.com"}, {"phone", "400 000 0000"}}));
    // An empty icon list replaces the defaults rather than being merged with them.
    EXPECT_EQ(get("/api/catalog/checkin-icons")["icons"], json::array());
    // Legal is absent from the operator's file, so its default is still served.
    EXPECT_EQ(get("/api/catalog/legal")["legal"]["termsTitle"], "用户协议");

    // A broken edit keeps the last good content.
    writeFile("catalog.json", "{\"support\": ");
    EXPECT_EQ(get("/api/catalog/support")["support"]["siteUrl"], "https://qimu.example.com");
}

TEST_F(Content, VersionCatalogueIsSetWhileServing) {
    // With nothing set, a platform is answered with a null "latest" and no download fields.
    EXPECT_EQ(get("/api/catalog/version?platform=linux"),
              (json{{"ok", true}, {"platform", "linux"}, {"latest", nullptr}}));
    // A missing parameter, an empty value, a capitalised name and an encoded slash are all
    // refused.
    for (const char* bad : {"", "?platform=", "?platform=Linux", "?platform=a%2Fb"})
        EXPECT_EQ(server.call("GET", std::string("/api/catalog/version") + bad).status, 400) << bad;

    // The notes file has a blank line and a trailing newline. The served notes keep the blank line
    // but drop the trailing newline.
    auto notes = writeFile("notes.txt", "修复同步问题\n\n新增课程表\n");
    auto set = server.command({"set-version", "linux", "0.2.9", "--url",
                               "https://example.com/qimu-0.2.9.deb", "--build", "2031", "--notes",
                               notes.string()});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Set without a build number and with --force, which shows up as forceUpdate true.
    ASSERT_EQ(server
                  .command({"set-version", "macos", "v0.3.0", "--url", "https://example.com/q.dmg",
                            "--force"})
                  .exitCode,
              0);
    // The version given as "0.2.9" is served as "v0.2.9", and the build is served as a string.
    EXPECT_EQ(
        get("/api/catalog/version?platform=linux"),
        (json{{"ok", true},
              {"platform", "linux"},
              {"latest",
               {{"version", "v0.2.9"}, {"build", "2031"}, {"notes", "修复同步问题\n\n新增课程表"}}},
              {"downloadUrl", "https://example.com/qimu-0.2.9.deb"},
              {"forceUpdate", false}}));
    EXPECT_EQ(get("/api/catalog/version?platform=macos")["forceUpdate"], true);
    // A platform never set stays null even when others are set.
    EXPECT_EQ(get("/api/catalog/version?platform=windows")["latest"], nullptr);

    // Removal affects only the named platform. Linux keeps its entry.
    ASSERT_EQ(server.command({"set-version", "macos", "--remove"}).exitCode, 0);
    EXPECT_EQ(get("/api/catalog/version?platform=macos")["latest"], nullptr);
    EXPECT_EQ(get("/api/catalog/version?platform=linux")["latest"]["version"], "v0.2.9");

    // Argument errors end with exit code 2: a missing --url, a non-web scheme, a version that is
    // not numeric, a bad platform name, and a missing version.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"set-version", "linux", "0.2.9"},                                 // no address
             {"set-version", "linux", "0.2.9", "--url", "file:///etc/passwd"},  // not the web
             {"set-version", "linux", "latest", "--url", "https://example.com/q"},
             {"set-version", "Linux!", "0.2.9", "--url", "https://example.com/q"},
             {"set-version", "linux"}}) {
        auto r = server.command(args);
        EXPECT_EQ(r.exitCode, 2) << args.back() << ": " << r.err;
    }
    // The refused commands left the existing linux entry as it was.
    EXPECT_EQ(get("/api/catalog/version?platform=linux")["latest"]["version"], "v0.2.9");
}

TEST_F(Content, NoticesArePublishedAndWithdrawn) {
    EXPECT_EQ(get("/api/notify/list"), (json{{"ok", true}, {"items", json::array()}}));
    auto content =
        writeFile("notice.txt", "今晚 23:00 起维护 10 分钟。\n\n期间改动会在恢复后自动同步。\n");
    // The content file is split at blank lines into an array of paragraphs, with the trailing
    // newline dropped.
    auto first =
        server.command({"publish-notice", "--title", "服务维护", "--summary", "今晚维护 10 分钟",
                        "--route", "calendar", "--content", content.string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // A notice with only a title is accepted.
    auto second = server.command({"publish-notice", "--title", "新功能上线"});
    ASSERT_EQ(second.exitCode, 0) << second.err;

    auto items = get("/api/notify/list")["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["title"], "新功能上线");  // newest first
    json maintenance = items[1];
    EXPECT_EQ(maintenance["type"], "system");
    EXPECT_EQ(maintenance["summary"], "今晚维护 10 分钟");
    EXPECT_EQ(maintenance["content"],
              (json{"今晚 23:00 起维护 10 分钟。", "期间改动会在恢复后自动同步。"}));
    EXPECT_EQ(maintenance["route"], "calendar");
    EXPECT_TRUE(maintenance["timestamp"].is_number_integer());
    std::string id = maintenance["id"];
    // The publish command prints the new notice's id, which the operator needs in order to
    // withdraw it.
    EXPECT_NE(first.out.find(id), std::string::npos);

    ASSERT_EQ(server.command({"withdraw-notice", id}).exitCode, 0);
    // Exit code 1 means the request was understood but had nothing to act on. Malformed arguments
    // give 2.
    EXPECT_EQ(server.command({"withdraw-notice", id}).exitCode, 1);  // already withdrawn
    items = get("/api/notify/list")["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["title"], "新功能上线");
    // Withdrawn notices leave the public list but are still shown, marked, to the operator with
    // --all.
    EXPECT_NE(server.command({"list-notices", "--all"}).out.find("(withdrawn)"), std::string::npos);

    // Refused titles and routes: no title, a blank title, a title over two lines, and a route that
    // is a web address.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"publish-notice"},
             {"publish-notice", "--title", "  "},
             {"publish-notice", "--title", "两\n行"},
             {"publish-notice", "--title", "x", "--route", "http://evil"}})
        EXPECT_EQ(server.command(args).exitCode, 2) << args.back();
}

TEST_F(Content, FeedbackIsStoredAndExportedForTheOperator) {
    // Feedback works with an anonymous account. Its uid is what the operator listings show as the
    // account.
    std::string token = server.anonymousToken();
    std::string uid = server.call("GET", "/api/auth/me", nullptr, token).body["uid"];
    auto submit = [&](const json& body) {
        return server.call("POST", "/api/feedback/submit", body, token);
    };
    // Outer spaces of text and contact are trimmed, while the inner newline and quotes are kept,
    // as the listing and exports show.
    auto r = submit(
        {{"kind", "bug"}, {"text", "  同步后\n清单\"不见了\"  "}, {"contact", " wx: qimu "}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["ok"], true);
    // Text that looks like a spreadsheet formula is stored as given. Only the CSV export changes
    // how it appears.
    ASSERT_EQ(submit({{"kind", "feature"}, {"text", "=HYPERLINK(\"x\")"}}).body["ok"], true);
    // Exactly 2000 characters and an empty contact are accepted; 2001 characters are refused
    // below.
    ASSERT_EQ(submit({{"kind", "other"}, {"text", std::string(2000, 'a')}, {"contact", ""}}).status,
              200);

    struct Bad {
        json body;
        const char* error;
    };
    // Each refusal is 400 with a specific error code. A non-string text gives the generic
    // BAD_REQUEST.
    for (const Bad& b : std::vector<Bad>{
             {{{"kind", "praise"}, {"text", "x"}}, "INVALID_KIND"},
             {{{"text", "x"}}, "MISSING_FIELD"},
             {{{"kind", "bug"}, {"text", "   "}}, "MISSING_FIELD"},
             {{{"kind", "bug"}, {"text", std::string(2001, 'a')}}, "TEXT_TOO_LONG"},
             {{{"kind", "bug"}, {"text", "x"}, {"contact", std::string(201, 'a')}},
              "TEXT_TOO_LONG"},
             {{{"kind", "bug"}, {"text", "x"}, {"contact", "a\nb"}}, "INVALID_TEXT"},
             {{{"kind", "bug"}, {"text", 42}}, "BAD_REQUEST"},
         }) {
        auto answer = submit(b.body);
        EXPECT_EQ(answer.status, 400) << b.body;
        EXPECT_EQ(answer.body["error"], b.error) << b.body;
    }

    auto list = server.command({"list-feedback"});
    ASSERT_EQ(list.exitCode, 0);
    // Listing rows put kind, account and contact apart by two spaces, then the text with each line
    // indented by four spaces.
    EXPECT_NE(list.out.find("bug  " + uid + "  wx: qimu"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("    同步后\n    清单\"不见了\""), std::string::npos) << list.out;
    // With --after 2 the first submission is left out of the listing.
    EXPECT_EQ(server.command({"list-feedback", "--after", "2"}).out.find("同步后"),
              std::string::npos);

    auto csv = server.command({"export-feedback"});
    ASSERT_EQ(csv.exitCode, 0);
    std::istringstream rows(csv.out);
    std::string header;
    // getline stops at the newline only, so the CR of the CRLF row ending stays on the header.
    std::getline(rows, header);
    EXPECT_EQ(header, "id,time,kind,account,contact,text\r");
    // Every field is quoted and inner quotes are doubled. The newline stays inside the quoted
    // text.
    EXPECT_NE(
        csv.out.find(",\"bug\",\"" + uid + "\",\"wx: qimu\",\"同步后\n清单\"\"不见了\"\"\"\r\n"),
        std::string::npos)
        << csv.out;
    // A leading apostrophe is added so a spreadsheet shows the text instead of evaluating it.
    EXPECT_NE(csv.out.find("\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos);  // not a formula

    // With --limit 1 the output is a single JSON object, the first submission, so it parses as one
    // value.
    auto jsonl = server.command({"export-feedback", "--format", "json", "--limit", "1"});
    ASSERT_EQ(jsonl.exitCode, 0);
    auto entry = json::parse(jsonl.out);
    EXPECT_EQ(entry["text"], "同步后\n清单\"不见了\"");
    EXPECT_EQ(entry["contact"], "wx: qimu");
    EXPECT_EQ(entry["account"], uid);
    // An unknown export format is an argument error.
    EXPECT_EQ(server.command({"export-feedback", "--format", "xml"}).exitCode, 2);
}

}  // namespace
}  // namespace qimu::test
