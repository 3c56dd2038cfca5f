// Schema upgrades: a database written by the server before its schema carried a version opens,
// keeps every account and document, and takes part in everything added since.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "codes.h"
#include "crypto.h"
#include "db/migrations.h"
#include "db/sqlite.h"
#include "server_process.h"

namespace qimu::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kAlice = "8b187c077e142d1892b06b1e";
constexpr const char* kAnonymous = "60638dc2fe1f96a2a2ab918b";
constexpr const char* kPhoneUser = "ad1dbd7dcad7dc14687f63bd";

class Migration : public ::testing::Test {
  protected:
    void SetUp() override {
        // Databases of SQLite servers before versioned schemas; PostgreSQL came later.
        if (onPostgres()) GTEST_SKIP();
        initCrypto();
        std::ifstream in(std::filesystem::path(QIMU_SERVER_FIXTURES) / "unversioned.sql");
        std::stringstream sql;
        sql << in.rdbuf();
        sql::SqliteDb db((data.path() / "qimu.db").string());
        db.exec(sql.str().c_str());
        ASSERT_EQ(db.scalar("PRAGMA user_version"), 0);
    }
    std::int64_t scalar(const char* query) const {
        sql::SqliteDb db((data.path() / "qimu.db").string());
        return db.scalar(query);
    }
    // A token for `uid`, signed with the secret the server made for this folder.
    std::string tokenFor(const std::string& uid) const {
        Secret s;
        std::ifstream in(data.path() / "secret.key", std::ios::binary);
        in.read(reinterpret_cast<char*>(s.data()), s.size());
        return TokenSigner(s).issue(uid, 0, std::chrono::system_clock::now() + 1h);
    }

    TempDir data;
};

TEST_F(Migration, AnUnversionedDatabaseIsUpgradedWithNothingLost) {
    ServerProcess server(data.path());
    EXPECT_EQ(scalar("PRAGMA user_version"), latestSchemaVersion());
    EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), 3);
    EXPECT_EQ(scalar("SELECT count(*) FROM otp_codes"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM uploads"), 1);

    // The password account signs in as before and finds its document unchanged.
    auto login =
        server.call("POST", "/api/auth/login", {{"username", "alice"}, {"password", "alice-pw-1"}});
    ASSERT_EQ(login.body["ok"], true) << login.body;
    EXPECT_EQ(login.body["uid"], kAlice);
    std::string alice = login.body["token"];
    auto doc = server.call("GET", "/api/sync/doc", nullptr, alice).body;
    EXPECT_EQ(doc["updatedAt"], 1797237471631);
    EXPECT_EQ(doc["data"]["todos"][0]["title"], "明天下午3点开会");
    EXPECT_EQ(doc["data"]["mine"]["nickname"], "爱丽丝");

    auto anon = server.call("GET", "/api/sync/doc", nullptr, tokenFor(kAnonymous)).body;
    EXPECT_EQ(anon["updatedAt"], 1797237472968);
    EXPECT_EQ(anon["data"]["todos"], json::array());
    auto phone = server.call("GET", "/api/auth/me", nullptr, tokenFor(kPhoneUser)).body;
    EXPECT_EQ(phone["phone"], "13800138000");
    EXPECT_EQ(phone["type"], "user");

    // Old accounts have their numbers, codes and display names, and everything new works.
    auto found = server.call("GET", "/api/invite/resolve?shortId=" + numericShortId(kAlice),
                             nullptr, tokenFor(kPhoneUser));
    EXPECT_EQ(found.body["owner"]["nickname"], "爱丽丝") << found.body;
    auto bound = server.call("POST", "/api/invite/bind", {{"code", inviteCodeFor(kAlice)}},
                             tokenFor(kPhoneUser));
    EXPECT_EQ(bound.body["bound"], true);
    auto points = [&] {
        return server.call("GET", "/api/points/me", nullptr, alice).body["points"].get<int>();
    };
    int before = points();  // the friendship may have earned an invitation reward
    ASSERT_EQ(server.command({"grant-points", "alice", "30"}).exitCode, 0);
    EXPECT_EQ(points(), before + 30);

    // Starting again changes nothing.
    server.kill9();
    ServerProcess again(data.path());
    EXPECT_EQ(scalar("PRAGMA user_version"), latestSchemaVersion());
    EXPECT_EQ(again.call("GET", "/api/invite/friends", nullptr, alice).body["total"], 1);
}

TEST_F(Migration, ADatabaseOfANewerServerIsRefused) {
    { ServerProcess upgraded(data.path()); }
    {
        sql::SqliteDb db((data.path() / "qimu.db").string());
        db.exec(("PRAGMA user_version = " + std::to_string(latestSchemaVersion() + 1)).c_str());
    }
    auto r = runServerCommand({"--port", "0", "--data", data.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("newer than this server"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("listening"), std::string::npos);
    EXPECT_EQ(scalar("SELECT count(*) FROM accounts"), 3);
}

}  // namespace
}  // namespace qimu::test
