// copy-to-postgresql: moves a server from its SQLite file to a PostgreSQL database that
// several servers can share.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "cli/command.h"
#include "cli/support.h"
#include "context.h"
#include "db/postgres.h"

namespace qimu {

namespace {

struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One table to copy, as the schemas describe it.
struct Table {
    std::string name;
    std::vector<std::string> columns;  // named alike on both sides
    std::vector<std::string> serial;   // numbered by a sequence on PostgreSQL
};

std::vector<std::string> column(sql::Stmt rows) {
    std::vector<std::string> out;
    while (rows.step()) out.push_back(rows.text(0));
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Every table of the SQLite schema with its columns, parents before the tables that refer to
// them, checked against the PostgreSQL schema: a table or column that has no counterpart there
// stops the copy instead of being left behind.
std::vector<Table> tablesToCopy(sql::Db& from, sql::Db& to) {
    std::vector<std::string> names = column(from.prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name"));
    std::vector<Table> ordered;
    std::set<std::string> placed;
    while (ordered.size() < names.size()) {
        size_t before = ordered.size();
        for (const auto& name : names) {
            if (placed.count(name)) continue;
            auto parents = from.prepare("SELECT \"table\" FROM pragma_foreign_key_list(?)");
            parents.bind(1, name);
            bool ready = true;
            for (const auto& parent : column(std::move(parents)))
                ready = ready && (parent == name || placed.count(parent) > 0);
            if (!ready) continue;

            auto own = from.prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
            own.bind(1, name);
            auto target = to.prepare(
                "SELECT column_name, coalesce(column_default, '') FROM information_schema.columns "
                "WHERE table_schema = current_schema() AND table_name = ? ORDER BY "
                "ordinal_position");
            target.bind(1, name);
            Table t{name, column(std::move(own)), {}};
            std::vector<std::string> theirs;
            while (target.step()) {
                theirs.push_back(target.text(0));
                if (target.text(1).starts_with("nextval(")) t.serial.push_back(target.text(0));
            }
            if (theirs.empty())
                throw Refused("table " + name + " has no counterpart in the PostgreSQL schema");
            for (const auto& c : t.columns)
                if (!has(theirs, c))
                    throw Refused("column " + name + "." + c +
                                  " has no counterpart in the PostgreSQL schema");
            // SQLite numbers the rows of a table itself; PostgreSQL keeps that number by name.
            if (has(theirs, "rowid") && !has(t.columns, "rowid")) t.columns.push_back("rowid");
            ordered.push_back(std::move(t));
            placed.insert(name);
        }
        if (ordered.size() == before)
            throw Refused("the tables of the SQLite schema refer to each other in a circle");
    }
    return ordered;
}

std::int64_t copyTable(sql::Db& from, sql::Db& to, const Table& t) {
    std::string columns, marks;
    for (const auto& c : t.columns) {
        columns += (columns.empty() ? "" : ", ") + c;
        marks += marks.empty() ? "?" : ", ?";
    }
    auto rows = from.prepare("SELECT " + columns + " FROM " + t.name);
    std::int64_t copied = 0;
    while (rows.step()) {
        auto insert =
            to.prepare("INSERT INTO " + t.name + " (" + columns + ") VALUES (" + marks + ")");
        for (size_t i = 0; i < t.columns.size(); ++i)
            insert.bind(static_cast<int>(i) + 1, rows.optText(static_cast<int>(i)));
        insert.run();
        ++copied;
    }
    for (const auto& serial : t.serial)
        to.prepare("SELECT setval(pg_get_serial_sequence('" + t.name + "', '" + serial +
                   "'), (SELECT coalesce(max(" + serial + "), 0) + 1 FROM " + t.name + "), false)")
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
            const auto tables = tablesToCopy(*from, db);
            for (auto t = tables.rbegin(); t != tables.rend(); ++t)
                db.exec(("DELETE FROM " + t->name).c_str());
            for (const Table& t : tables) counts.emplace_back(t.name, copyTable(*from, db, t));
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
         "Copies every table (accounts, documents, pictures, points, friendships, notices,\n"
         "feedback, quotes, ...) and the signing secret (sessions stay signed in) from the\n"
         "SQLite database of --data DIR to the PostgreSQL database at URL, in one transaction:\n"
         "all or nothing.\n"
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
