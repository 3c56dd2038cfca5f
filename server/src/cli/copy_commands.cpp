// copy-to-postgresql: moves a server from its SQLite file to a PostgreSQL database that
// several servers can share.
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "cli/command.h"
#include "cli/support.h"
#include "context.h"
#include "db/postgres.h"

namespace qimu {

namespace {

struct Table {
    const char* name;
    const char* columns;
    const char* serial = nullptr;  // a column numbered by a sequence on PostgreSQL
};

// Every table, parents before the tables that refer to them.
constexpr Table kTables[] = {
    {"accounts",
     "uid, type, username, phone, password_hash, created_at, short_id, invite_code, "
     "invite_claimed_at, nickname, avatar, session_generation"},
    {"documents", "uid, data, updated_at, write_id, write_ids"},
    {"otp_codes", "phone, code_hash, sent_at, expires_at, attempts"},
    {"uploads", "name, uid, created_at, rowid", "rowid"},
    {"wallets", "uid, points, tier, member_until, lifetime"},
    {"point_logs", "id, uid, at, delta, balance, action, reason", "id"},
    {"quotes", "id, text, author, origin, image, source, added_at", "id"},
    {"daily_quotes", "day, quote_id"},
    {"quote_draws", "device, day, used, last_quote"},
    {"friendships", "uid, friend_uid, remark, at, days"},
    {"invite_rewards", "invitee_uid, inviter_uid, at, inviter_days, inviter_points, new_user_days"},
    {"notices", "id, type, title, summary, content, route, published_at, withdrawn_at"},
    {"feedback", "id, uid, kind, text, contact, created_at", "id"},
};

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::int64_t copyTable(sql::Db& from, sql::Db& to, const Table& t) {
    std::string columns = t.columns;
    std::string marks = "?";
    for (char c : columns)
        if (c == ',') marks += ", ?";
    int count = 1 + static_cast<int>(std::count(columns.begin(), columns.end(), ','));
    auto rows = from.prepare("SELECT " + columns + " FROM " + t.name);
    std::int64_t copied = 0;
    while (rows.step()) {
        auto insert = to.prepare("INSERT INTO " + std::string(t.name) + " (" + columns +
                                 ") VALUES (" + marks + ")");
        for (int i = 0; i < count; ++i) insert.bind(i + 1, rows.optText(i));
        insert.run();
        ++copied;
    }
    if (t.serial)
        to.prepare(std::string("SELECT setval(pg_get_serial_sequence('") + t.name + "', '" +
                   t.serial + "'), (SELECT coalesce(max(" + t.serial + "), 0) + 1 FROM " + t.name +
                   "), false)")
            .run();
    return copied;
}

int copyToPostgresql(const CommandArgs& a) {
    const std::string command = "copy-to-postgresql";
    const std::string& url = a.positional[0];
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://"))
        return complain(command, "the target must be a postgresql:// address", 2);
    if (!a.database.url.empty())
        return complain(command, "name the target as the argument; the source is --data", 2);
    auto file = a.dataDir / "qimu.db";
    if (!std::filesystem::exists(file))
        return complain(command, "no SQLite database in " + a.dataDir.string());

    Database source(file);  // brought up to date first, as the server would
    DatabaseSettings target = a.database;
    target.url = url;
    Database to(file, target);
    auto secretFile = a.dataDir / "secret.key";
    std::optional<Secret> secret;
    if (std::filesystem::exists(secretFile)) secret = loadOrCreateSecret(secretFile);
    auto from = source.read();

    std::vector<std::pair<std::string, std::int64_t>> counts;
    try {
        // One transaction: the copy lands whole or not at all.
        to.write([&](sql::Db& db) {
            counts.clear();
            if (db.scalar("SELECT count(*) FROM accounts") > 0)
                throw Refused("the target database already holds accounts; give an empty one");
            // A new database starts with the built-in sentences; the copied ones replace them.
            db.exec("DELETE FROM daily_quotes; DELETE FROM quote_draws; DELETE FROM quotes");
            for (const Table& t : kTables) counts.emplace_back(t.name, copyTable(*from, db, t));
            // The pictures, and the signing secret, so that every session stays signed in.
            std::int64_t pictures = 0;
            auto names = from->prepare("SELECT name FROM uploads");
            while (names.step()) {
                std::ifstream in(a.dataDir / "uploads" / names.text(0), std::ios::binary);
                if (!in) continue;  // already gone from the folder: nothing to serve anyway
                std::string bytes{std::istreambuf_iterator<char>(in), {}};
                db.prepare("INSERT INTO upload_files (name, data) VALUES (?, ?)")
                    .bind(1, names.text(0))
                    .bindBlob(2, bytes)
                    .run();
                ++pictures;
            }
            counts.emplace_back("picture files", pictures);
            if (secret)
                db.prepare(
                      "INSERT INTO server_secrets (name, value) VALUES ('signing', ?) "
                      "ON CONFLICT (name) DO UPDATE SET value = excluded.value")
                    .bindBlob(1, std::string_view(reinterpret_cast<const char*>(secret->data()),
                                                  secret->size()))
                    .run();
        });
    } catch (const Refused& e) {
        return complain(command, e.what());
    }
    std::printf("copied to %s:\n", sql::describeAddress(url).c_str());
    for (const auto& [what, n] : counts) std::printf("  %-15s %lld\n", what.c_str(), (long long)n);
    return 0;
}

}  // namespace

std::vector<CommandSpec> storageCommands() {
    return {
        {"copy-to-postgresql",
         "URL",
         "copy this server's SQLite database to an empty PostgreSQL database",
         "Copies every account, document, picture, point, friendship, notice, feedback entry\n"
         "and quote, and the signing secret (sessions stay signed in), from the SQLite database\n"
         "of --data DIR to the PostgreSQL database at URL, in one transaction: all or nothing.\n"
         "The target must hold no accounts. Stop the server first, then serve with\n"
         "--database URL.\n",
         {},
         {},
         1,
         1,
         copyToPostgresql},
    };
}

}  // namespace qimu
