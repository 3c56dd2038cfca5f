/*
 * Builds the state that the request handlers share. The data folder is created before any member
 * that keeps files in it. Whether a database URL is set decides the rest. The signing secret then
 * comes from a local key file or from a row that every server of the database shares, and pictures
 * go to a folder or to a table. With a shared database, each abuse and lookup limiter switches to
 * counts kept in the database under its operator-facing name.
 */
#include "context.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace qimu {

namespace {

// The folder, created first, since the members after it keep their files there.
const std::filesystem::path& prepared(const std::filesystem::path& dir) {
    // Runs inside dataDir's initialiser, which is first in member order, so the folder exists
    // before db opens its file.
    ensureDataDir(dir);
    return dir;
}

}  // namespace

void ensureDataDir(const std::filesystem::path& dir) {
    // A folder the operator made keeps the mode the operator gave it.
    if (std::filesystem::create_directories(dir)) chmod(dir.c_str(), 0700);
}

namespace {

// The names the operator tunes the limits by.
constexpr std::pair<std::string_view, RateLimiter AbuseLimits::*> kAbuseLimits[] = {
    {"signups-per-address", &AbuseLimits::signupsByAddress},
    {"signups", &AbuseLimits::signupsOverall},
    {"logins-per-address", &AbuseLimits::loginsByAddress},
    {"logins", &AbuseLimits::loginsOverall},
    {"code-sends-per-address", &AbuseLimits::codeSendsByAddress},
    {"code-sends", &AbuseLimits::codeSendsOverall},
    {"codes-per-phone", &AbuseLimits::codesByPhone},
    {"code-checks-per-address", &AbuseLimits::codeChecksByAddress},
    {"code-checks", &AbuseLimits::codeChecksOverall},
    {"failed-codes-per-phone", &AbuseLimits::failedCodesByPhone},
    {"uploads-per-account", &AbuseLimits::uploadsByAccount},
    {"upload-bytes-per-account", &AbuseLimits::uploadBytesByAccount},
};

}  // namespace

RateLimiter* AbuseLimits::find(std::string_view name) {
    // Searches the name table in order. The pointer refers to this object's member, and an unknown
    // name gives null.
    for (const auto& [n, member] : kAbuseLimits)
        if (n == name) return &(this->*member);
    return nullptr;
}

namespace {

// The signing secret of every server of a shared database: the first one to start makes it.
Secret sharedSecret(Database& db) {
    Secret fresh;
    randombytes_buf(fresh.data(), fresh.size());
    // ON CONFLICT DO NOTHING keeps the value of whichever server wrote first. The SELECT in the
    // same write then returns that stored value, so every server signs with the same bytes.
    std::string bytes = db.write([&](sql::Db& c) {
        c.prepare(
             "INSERT INTO server_secrets (name, value) VALUES ('signing', ?) "
             "ON CONFLICT DO NOTHING")
            .bindBlob(1, std::string_view(reinterpret_cast<char*>(fresh.data()), fresh.size()))
            .run();
        auto s = c.prepare("SELECT value FROM server_secrets WHERE name = 'signing'");
        s.step();
        return s.blob(0);
    });
    Secret secret{};
    // A stored value of any length other than 32 bytes stops start-up rather than being used as a
    // partial key.
    if (bytes.size() != secret.size()) throw std::runtime_error("the stored secret is damaged");
    std::copy(bytes.begin(), bytes.end(), secret.begin());
    return secret;
}

}  // namespace

Context::Context(const std::filesystem::path& dir, const DatabaseSettings& database)
    : dataDir(prepared(dir)),
      db(dir / "qimu.db", database),
      secret(database.url.empty() ? loadOrCreateSecret(dir / "secret.key") : sharedSecret(db)),
      tokens(secret),
      pictures(database.url.empty() ? pictureFolder(dir / "uploads") : pictureTable(db.uploads)),
      catalog(dir / "catalog.json") {
    // With no database URL, the limiters keep their counts in this process only.
    if (database.url.empty()) return;
    for (const auto& [name, member] : kAbuseLimits)
        (abuse.*member).share(db.attempts, std::string(name));
    lookupsByAccount.share(db.attempts, "lookups-per-account");
    lookupsByAddress.share(db.attempts, "lookups-per-address");
}

}  // namespace qimu
