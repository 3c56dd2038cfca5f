// The statutory holidays of the catalogue over HTTP against the real server: the built-in years,
// a year the operator publishes or withdraws while the server is serving, and the checks of the
// operator's file.
#include <gtest/gtest.h>

#include <fstream>

#include "server_process.h"

namespace qimu::test {
namespace {

// A fresh data directory and server for each test. Files written there are read by the running
// server and by its commands.
class Holidays : public ::testing::Test {
  protected:
    // Checks status and ok on every read and returns the years object, keyed by the year as a
    // string.
    json years() const {
        auto r = server.call("GET", "/api/catalog/holidays");  // no token needed
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body["ok"], true);
        return r.body["years"];
    }
    // Returns the path as a string, ready to pass as a command argument.
    std::string writeFile(const std::string& name, const std::string& text) const {
        std::ofstream(data.path() / name) << text;
        return (data.path() / name).string();
    }

    TempDir data;
    ServerProcess server{data.path()};
};

// The expected entries for a spring festival day off and for a working day, with keys "t" and "k".
const json kOff = {{"t", "春节"}, {"k", "休"}};
const json kWork = {{"t", "班"}, {"k", "班"}};

// Invented for the test: the real schedule of 2027 is published in the autumn before.
constexpr const char* k2027 = R"({
  "off": [{"name": "元旦", "from": "2027-01-01"},
          {"name": "春节", "from": "2027-02-05", "to": "2027-02-12"},
          {"name": "八个字的节日名称", "from": "2027-10-01", "to": "2027-10-07"}],
  "work": ["2027-02-14", "2027-10-09"]
})";

TEST_F(Holidays, BuiltInYearsAreServedUntilTheOperatorPublishesOthers) {
    json built = years();
    // Two built-in years, 2025 and 2026.
    EXPECT_EQ(built.size(), 2u);
    // 33 days off and 6 working days give 39 entries.
    EXPECT_EQ(built["2026"].size(), 33u + 6u);  // the days off of 2026 and its working days
    EXPECT_EQ(built["2026"]["02-14"], kWork);
    EXPECT_EQ(built["2026"]["02-15"], kOff);
    EXPECT_EQ(built["2025"]["10-06"], (json{{"t", "中秋"}, {"k", "休"}}));

    auto set = server.command({"set-holidays", "2027", writeFile("2027.json", k2027)});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out,
              "holidays 2027: 16 days off (元旦 1, 春节 8, 八个字的节日名称 7), 2 working days\n");
    json published = years();
    EXPECT_EQ(published["2027"]["01-01"], (json{{"t", "元旦"}, {"k", "休"}}));
    EXPECT_EQ(published["2027"]["02-12"], kOff);
    // A day that is neither off nor a working day has no entry.
    EXPECT_EQ(published["2027"]["02-13"], nullptr);
    EXPECT_EQ(published["2027"]["02-14"], kWork);
    // Publishing 2027 leaves the built-in 2026 untouched.
    EXPECT_EQ(published["2026"], built["2026"]);

    // A published year replaces a built-in one, until it is withdrawn.
    ASSERT_EQ(server
                  .command({"set-holidays", "2026", "-"},
                           R"({"off": [{"name": "元旦", "from": "2026-01-01"}]})")
                  .exitCode,
              0);
    // A published year replaces the built-in one wholly, so only its single day remains.
    EXPECT_EQ(years()["2026"], (json{{"01-01", {{"t", "元旦"}, {"k", "休"}}}}));
    auto back = server.command({"set-holidays", "2026", "--remove"});
    EXPECT_EQ(back.out, "holidays 2026 withdrawn; the built-in table is served again\n");
    EXPECT_EQ(years()["2026"], built["2026"]);

    ASSERT_EQ(server.command({"set-holidays", "2027", "--remove"}).exitCode, 0);
    // With both published years withdrawn, the served years equal the built-in set again.
    EXPECT_EQ(years(), built);
    auto again = server.command({"set-holidays", "2027", "--remove"});
    // Withdrawing a year that is not published is exit code 1, not an argument error.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("2027 is not published"), std::string::npos) << again.err;
}

TEST_F(Holidays, CatalogFileMayHoldTheSectionAndABrokenOneIsNotServed) {
    // The catalog file's holidays section is served like a published year.
    writeFile("catalog.json",
              R"({"holidays": {"years": {"2028": {"01-01": {"t": "元旦", "k": "休"}}}}})");
    EXPECT_EQ(years()["2028"]["01-01"]["t"], "元旦");
    // Broken files: 02-30 is not a date, an unknown kind, a name of 9 characters, a 2-digit year
    // key, and years given as an array.
    for (const char* broken :
         {R"({"holidays": {"years": {"2028": {"02-30": {"t": "元旦", "k": "休"}}}}})",
          R"({"holidays": {"years": {"2028": {"01-01": {"t": "元旦", "k": "假"}}}}})",
          R"({"holidays": {"years": {"2028": {"01-01": {"t": "九个字的节日的名称", "k": "休"}}}}})",
          R"({"holidays": {"years": {"28": {}}}})", R"({"holidays": {"years": []}})"}) {
        writeFile("catalog.json", broken);
        // The broken file is not served, and the last good table stays.
        EXPECT_EQ(years()["2028"]["01-01"]["t"], "元旦") << broken;
        // The operator command will not build on it either.
        auto r = server.command({"set-holidays", "2027", "-"}, k2027);
        EXPECT_EQ(r.exitCode, 1) << broken;
        EXPECT_NE(r.err.find("holidays"), std::string::npos) << r.err;
    }
}

TEST_F(Holidays, TheOperatorsFileIsCheckedWithAClearMessage) {
    struct Case {
        std::string file;
        std::string says;
    };
    // Builds a file from the given day-off entries and an optional working-days list, which
    // defaults to empty.
    const auto off = [](const std::string& breaks, const std::string& work = "[]") {
        return R"({"off": [)" + breaks + R"(], "work": )" + work + "}";
    };
    // A valid entry reused so each case breaks one thing.
    const std::string spring = R"({"name": "春节", "from": "2027-02-05", "to": "2027-02-12"})";
    for (const Case& c : std::vector<Case>{
             {"{", "is not JSON"},
             {"[]", "must be a JSON object"},
             {R"({"work": ["2027-02-14"]})", "\"off\" must list the days off"},
             {R"({"off": [], "work": []})", "\"off\" must list the days off"},
             {R"({"off": [)" + spring + R"(], "works": []})", "unknown field \"works\""},
             {off(R"({"name": "元旦", "from": "2026-12-31", "to": "2027-01-01"})"),
              "off[0].from: 2026-12-31 is not in 2027"},
             {off(R"({"name": "元旦", "from": "2027-02-29"})"),
              "off[0].from: \"2027-02-29\" is not a date"},
             {off(R"({"name": "元旦", "from": "1/1/2027"})"), "is not a date"},
             {off(R"({"name": "元旦", "from": 20270101})"), "off[0].from must be a date"},
             {off(R"({"name": "元旦"})"), "off[0].from must be a date"},
             {off(R"({"name": "春节", "from": "2027-02-12", "to": "2027-02-05"})"),
              "to 2027-02-05 is before from 2027-02-12"},
             {off(R"({"name": "九个字的节日的名称", "from": "2027-01-01"})"),
              "the name must be 1 to 8 characters"},
             {off(R"({"name": "", "from": "2027-01-01"})"), "the name must be 1 to 8 characters"},
             {off(R"({"from": "2027-01-01"})"), "the name must be 1 to 8 characters"},
             {off(R"({"name": "元旦", "from": "2027-01-01", "until": "2027-01-02"})"),
              "off[0]: unknown field \"until\""},
             {off(spring + R"(, {"name": "元宵", "from": "2027-02-12"})"),
              "2027-02-12 is off twice (春节 and 元宵)"},
             {off(spring, R"(["2027-02-14", "2027-02-08"])"),
              "2027-02-08 is both off (春节) and a working day"},
             {off(spring, R"(["2027-02-14", "2027-02-14"])"), "2027-02-14 is listed twice"},
             {off(spring, R"(["2028-01-02"])"), "work[0]: 2028-01-02 is not in 2027"},
             {off(spring, R"("2027-02-14")"), "\"work\" must list the working days"},
         }) {
        // Content errors are exit code 1, with a message naming the field and value.
        auto r = server.command({"set-holidays", "2027", "-"}, c.file);
        EXPECT_EQ(r.exitCode, 1) << c.file;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.file << "\n" << r.err;
    }
    // Argument errors are exit code 2: a two-digit year, a year that is not a number, the year
    // 3000, no file, and a file together with --remove.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"set-holidays", "27", "-"},
                                               {"set-holidays", "year", "-"},
                                               {"set-holidays", "3000", "-"},
                                               {"set-holidays", "2027"},
                                               {"set-holidays", "2027", "-", "--remove"}}) {
        auto r = server.command(args, k2027);
        EXPECT_EQ(r.exitCode, 2) << args[1] << ": " << r.err;
    }
    // An unreadable file is exit code 1 and names the path.
    auto missing = server.command({"set-holidays", "2027", "/nonexistent/2027.json"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read /nonexistent/2027.json"), std::string::npos);
    // After every refusal 2027 is still not served, and no catalog file was created.
    EXPECT_FALSE(years().contains("2027"));
    EXPECT_FALSE(std::filesystem::exists(data.path() / "catalog.json"));
}

}  // namespace
}  // namespace qimu::test
