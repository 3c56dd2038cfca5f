// The server on a PostgreSQL database that is missing, unusable or comes and goes: clear
// messages at start and nothing half done, a wait for a database still starting, and answers
// of 503 (not a crash) while it is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "codes.h"
#include "db/sqlite.h"
#include "server_process.h"

namespace qimu::test {
namespace {

using namespace std::chrono_literals;

// Each test runs only when the suite is on PostgreSQL and gets its own data directory.
class Database : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!onPostgres()) GTEST_SKIP() << "about PostgreSQL";
    }
    // Runs the server as a one-off command on port 0 with the given database address. Its exit
    // code and output are checked, which suits starts that are expected to fail.
    RunResult start(const std::string& url, std::vector<std::string> extra = {}) const {
        std::vector<std::string> args{"--port",     "0", "--data", (data.path() / "d").string(),
                                      "--database", url};
        args.insert(args.end(), extra.begin(), extra.end());
        return runServerCommand(args);
    }
    // Counts the tables of a schema by querying pg_tables through a connection to the cluster.
    std::int64_t tablesIn(const std::string& schema) const {
        auto db = openCluster();
        auto s = db->prepare("SELECT count(*) FROM pg_tables WHERE schemaname = ?");
        s.bind(1, schema);
        s.step();
        return s.int64(0);
    }
    TempDir data;
};

TEST_F(Database, UnusableAddressesStopTheStartWithAMessage) {
    // The directory holding the cluster's socket, used as the host of a local socket address.
    std::string socket = clusterSocket().parent_path().string();
    struct Case {
        std::string url;
        std::string says;
    };
    // In order: a socket directory that does not exist, a database that does not exist, and a user
    // the cluster does not know.
    for (const Case& c : std::vector<Case>{
             {"postgresql:///postgres?host=/nonexistent&user=qimu&password=hunter2",
              "cannot reach postgresql://qimu@/nonexistent"},
             {"postgresql:///no_such_db?host=" + socket + "&user=qimu&password=hunter2",
              "does not exist"},
             {"postgresql:///postgres?host=" + socket + "&user=nobody_here&password=hunter2",
              "nobody_here"},
         }) {
        // A short wait keeps each failing start from lingering before it gives up.
        auto r = start(c.url, {"--database-wait", "1"});
        EXPECT_NE(r.exitCode, 0) << c.url;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // The password from the address must not appear in any message.
        EXPECT_EQ(r.err.find("hunter2"), std::string::npos) << r.err;
        // No "listening" output shows the server never began serving.
        EXPECT_EQ(r.out.find("listening"), std::string::npos);
    }
    // An address that is not PostgreSQL is refused as an argument error.
    auto bad = runServerCommand({"--database", "sqlite:///tmp/x.db"});
    EXPECT_EQ(bad.exitCode, 2);
}

TEST_F(Database, ANewerSchemaIsRefused) {
    std::string url = databaseUrl(data.path() / "d");
    { ServerProcess first(data.path() / "d"); }
    // A version row above any the server knows makes the next start refuse the database.
    openDatabase(data.path() / "d")->exec("INSERT INTO schema_version VALUES (99)");
    auto r = start(url);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("newer than this server knows"), std::string::npos) << r.err;
}

TEST_F(Database, AUserWithoutRightsChangesNothing) {
    auto admin = openCluster();
    // Creates the login role only if missing, so repeated runs on the same cluster do not fail.
    admin->exec(
        "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'reader') THEN "
        "CREATE ROLE reader LOGIN; END IF; END $$");
    std::string url = databaseUrl(data.path() / "d");  // makes the schema, owned by qimu
    // The schema name is the text after the last "%3D" in the address.
    std::string schema = url.substr(url.rfind("%3D") + 3);
    // The reader role may use the schema but may not create in it.
    admin->exec(("GRANT USAGE ON SCHEMA " + schema + " TO reader").c_str());
    // Replaces the 9 characters of "user=qimu" with the reader user.
    auto r = start(url.replace(url.find("user=qimu"), 9, "user=reader"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot set up the tables"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("permission denied"), std::string::npos) << r.err;
    // No table was left behind, so the failed setup was not half done.
    EXPECT_EQ(tablesIn(schema), 0);
}

// The server reaches the cluster through a socket link the test makes and removes.
TEST_F(Database, WaitsForTheDatabaseAndOutlivesItsOutage) {
    // Sockets go through a directory the test controls, so the database can be made to vanish and
    // return.
    TempDir sockets;
    auto link = sockets.path() / ".s.PGSQL.5432";
    std::string url = databaseUrl(data.path() / "d", sockets.path().string());
    // The ServerProcess constructor does not return until the server serves, so it runs on another
    // thread while the test waits.
    auto starting = std::async(std::launch::async, [&] {
        return std::make_unique<ServerProcess>(data.path() / "d",
                                               std::vector<std::string>{"--database", url});
    });
    // Still starting after 1.5 s shows the server waits for its database instead of serving or
    // exiting.
    EXPECT_EQ(starting.wait_for(1500ms), std::future_status::timeout)
        << "served without a database";
    // The link makes the cluster reachable, and the pending start then completes.
    std::filesystem::create_symlink(clusterSocket(), link);
    auto server = starting.get();
    std::string token = server->anonymousToken();
    ASSERT_EQ(server->call("GET", "/api/auth/me", nullptr, token).status, 200);

    // Gone: the link removed and the server's connections ended.
    std::filesystem::remove(link);
    // The schema name doubles as the connections' application name, which lets only this server's
    // connections be ended.
    std::string schema = url.substr(url.rfind("%3D") + 3);
    openCluster()
        ->prepare(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = ?")
        .bind(1, schema)
        .run();
    // With connections ended and the link gone, requests are answered 503 with a code instead of
    // the process crashing.
    auto during = server->call("GET", "/api/auth/me", nullptr, token);
    EXPECT_EQ(during.status, 503);
    EXPECT_EQ(during.body["error"], "DATABASE_UNAVAILABLE");

    // Once the link is back, the same process serves reads and writes again without a restart.
    std::filesystem::create_symlink(clusterSocket(), link);
    EXPECT_EQ(server->call("GET", "/api/auth/me", nullptr, token).status, 200);
    EXPECT_EQ(server->call("PUT", "/api/sync/doc", {{"data", {{"n", 1}}}}, token).status, 200);
}

// The rows of a table, each as its columns' texts, in a fixed order.
std::vector<std::vector<std::optional<std::string>>> rowsOf(sql::Db& db, const std::string& table,
                                                            const std::vector<std::string>& cols) {
    // Column names joined with commas into the select list.
    std::string list;
    for (const auto& c : cols) list += (list.empty() ? "" : ", ") + c;
    auto s = db.prepare("SELECT " + list + " FROM " + table);
    std::vector<std::vector<std::optional<std::string>>> rows;
    while (s.step()) {
        rows.emplace_back();
        // optText keeps NULL distinct from an empty string.
        for (size_t i = 0; i < cols.size(); ++i) rows.back().push_back(s.optText(int(i)));
    }
    // Sorting makes the comparison independent of the order each database returns rows in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Records made by a server on SQLite, copied by the operator command: every table of the SQLite
// schema holds rows here (a new table needs some in this test) and the copy holds the same, and a
// server on the copy serves the same sessions, documents, pictures and points.
TEST_F(Database, CopyFromSqliteKeepsEveryRecord) {
    auto dir = data.path() / "d";
    // Picture bytes: an 8-byte header followed by 300 filler bytes.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(300, '\3');
    std::string anon, avatar;
    ServerProcess::Identity phone;
    {
        // The old server is stopped at the end of this block, so the copy reads a closed database.
        // Each step inside leaves rows in some table, and every table must end up with some.
        ServerProcess old(dir, {"--dev-sms"}, true);
        anon = old.anonymousToken();
        phone = old.phoneAccount("13800138000");
        ASSERT_EQ(
            old.call("PUT", "/api/sync/doc", {{"data", {{"n", 1}, {"t", "中文"}}}}, anon).status,
            200);
        ASSERT_EQ(old.call("PUT", "/api/sync/doc", {{"data", {{"n", 2}}}}, phone.token).status,
                  200);
        avatar = old.send("POST", "/api/upload/avatar", png, "image/png", phone.token).body["path"];
        ASSERT_EQ(old.command({"grant-points", phone.uid, "40"}).exitCode, 0);
        ASSERT_EQ(old.call("POST", "/api/points/redeem", {{"days", 2}}, phone.token).body["ok"],
                  true);
        ASSERT_EQ(
            old.call("POST", "/api/feedback/submit", {{"kind", "bug"}, {"text", "好用"}}, anon)
                .status,
            200);
        ASSERT_EQ(old.command({"publish-notice", "--title", "维护", "--summary", "今晚"}).exitCode,
                  0);
        auto invited = old.phoneAccount("13800138001");
        ASSERT_EQ(old.call("POST", "/api/invite/bind", {{"code", inviteCodeFor(phone.uid)}},
                           invited.token)
                      .body["bound"],
                  true);
        ASSERT_EQ(old.call("GET", "/api/catalog/quote", nullptr, anon).status, 200);
        ASSERT_EQ(old.call("POST", "/api/catalog/quote/random", json::object(), anon,
                           {{"X-Device-Id", "qmd-copy"}})
                      .status,
                  200);
        // An OTP request for a number with no account also leaves its own rows.
        ASSERT_EQ(old.call("POST", "/api/auth/otp/send", {{"phone", "13900139000"}}).status, 200);
    }
    std::string url = databaseUrl(dir);
    // The copy reads the SQLite file in the data directory and writes to the PostgreSQL address.
    auto copied = runServerCommand({"--data", dir.string(), "copy-to-postgresql", url}, "", true);
    ASSERT_EQ(copied.exitCode, 0) << copied.err;

    sql::SqliteDb from((dir / "qimu.db").string());
    auto to = openDatabase(dir);
    auto tables = from.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    int seen = 0;
    while (tables.step()) {
        const std::string table = tables.text(0);
        std::vector<std::string> cols;
        auto info = from.prepare("SELECT name FROM pragma_table_info(?)");
        info.bind(1, table);
        while (info.step()) cols.push_back(info.text(0));
        auto rows = rowsOf(from, table, cols);
        // An empty table would make the comparison pass trivially, so each table must hold rows.
        EXPECT_FALSE(rows.empty()) << "give " << table << " some rows in this test";
        EXPECT_EQ(rowsOf(*to, table, cols), rows) << table;
        ++seen;
    }
    // At least 13 tables must have been compared.
    EXPECT_GE(seen, 13);
    // Documents are checked again with integer reads, so a timestamp copied with another type
    // would fail here.
    auto docs = from.prepare("SELECT uid, data, updated_at FROM documents");
    while (docs.step()) {
        auto same = to->prepare("SELECT data, updated_at FROM documents WHERE uid = ?");
        same.bind(1, docs.text(0));
        ASSERT_TRUE(same.step());
        EXPECT_EQ(same.text(0), docs.text(1));
        EXPECT_EQ(same.int64(1), docs.int64(2));
    }

    // A server on the copy serves the sessions and data that were made on SQLite.
    ServerProcess server(dir);
    EXPECT_EQ(server.call("GET", "/api/sync/doc", nullptr, anon).body["data"]["t"], "中文");
    // 40 granted, 20 spent on two days, 100 for the invitation.
    EXPECT_EQ(server.call("GET", "/api/points/me", nullptr, phone.token).body["points"], 120);
    // The avatar path is fetched as it is, and its bytes must equal the upload.
    auto picture = server.client().Get(avatar);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->body, png);
    EXPECT_EQ(server.command({"list-feedback"}).out.find("好用") != std::string::npos, true);
    // New records continue the numbering instead of colliding with copied ones.
    EXPECT_EQ(server.call("POST", "/api/feedback/submit", {{"kind", "bug"}, {"text", "再来"}}, anon)
                  .status,
              200);

    // Once more: the target is no longer empty, and stays as it was.
    auto again = runServerCommand({"--data", dir.string(), "copy-to-postgresql", url}, "", true);
    // A second copy into a target holding accounts ends with exit code 1 and writes nothing.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already holds accounts"), std::string::npos) << again.err;
    // Two rows: the copied submission and the one added after the copy.
    EXPECT_EQ(to->scalar("SELECT count(*) FROM feedback"), 2);
}

}  // namespace
}  // namespace qimu::test
