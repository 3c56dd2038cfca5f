/*
 * Brings a PostgreSQL database to the newest schema in a single transaction. migratePostgres takes
 * a transaction-scoped advisory lock, creates schema_version if absent, reads the highest recorded
 * version, applies each later step in order with one schema_version row per step, and commits; any
 * error rolls the whole run back and rethrows. Step 1 creates at once the tables SQLite reaches
 * after all its steps, so the two engines number their versions separately.
 */
#include <string>

#include "db/migrations.h"

namespace qimu {

namespace {

// Same shape as the SQLite list: a label and the function that issues the step's SQL.
struct Step {
    const char* what;
    void (*apply)(sql::Db&);
};

// Everything the SQLite schema holds (its version 8), in PostgreSQL's types.
void initialTables(sql::Db& db) {
    // Integer columns are BIGINT since times are kept in milliseconds, which pass the 32-bit
    // range, and the id columns are BIGSERIAL so the database numbers new rows itself.
    db.exec(R"sql(
CREATE TABLE accounts (
    uid TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    username TEXT UNIQUE,
    phone TEXT UNIQUE,
    password_hash TEXT,
    created_at BIGINT NOT NULL,
    short_id TEXT NOT NULL DEFAULT '',
    invite_code TEXT NOT NULL DEFAULT '',
    invite_claimed_at BIGINT,
    nickname TEXT NOT NULL DEFAULT '',
    avatar TEXT NOT NULL DEFAULT '',
    session_generation BIGINT NOT NULL DEFAULT 0
);
CREATE INDEX accounts_short_id ON accounts(short_id);
CREATE INDEX accounts_invite_code ON accounts(invite_code);
CREATE TABLE documents (
    uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    data TEXT NOT NULL,
    updated_at BIGINT NOT NULL,
    write_id TEXT NOT NULL DEFAULT '',
    write_ids TEXT NOT NULL DEFAULT ''
);
CREATE TABLE otp_codes (
    phone TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL,
    sent_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    attempts BIGINT NOT NULL DEFAULT 0
);
-- rowid: the order of uploads, named like SQLite's own so the queries are the same.
CREATE TABLE uploads (
    name TEXT PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    created_at BIGINT NOT NULL,
    rowid BIGSERIAL
);
CREATE TABLE wallets (
    uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    points BIGINT NOT NULL DEFAULT 0 CHECK (points >= 0),
    tier TEXT NOT NULL DEFAULT 'free',
    member_until BIGINT NOT NULL DEFAULT 0,
    lifetime BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE point_logs (
    id BIGSERIAL PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    at BIGINT NOT NULL,
    delta BIGINT NOT NULL,
    balance BIGINT NOT NULL,
    action TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT ''
);
CREATE INDEX point_logs_by_account ON point_logs(uid, id);
CREATE TABLE quotes (
    id BIGSERIAL PRIMARY KEY,
    text TEXT NOT NULL,
    author TEXT NOT NULL DEFAULT '',
    origin TEXT NOT NULL DEFAULT '',
    image TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL,
    added_at BIGINT NOT NULL
);
CREATE TABLE daily_quotes (
    day TEXT PRIMARY KEY,
    quote_id BIGINT NOT NULL
);
CREATE TABLE quote_draws (
    device TEXT NOT NULL,
    day TEXT NOT NULL,
    used BIGINT NOT NULL,
    last_quote BIGINT NOT NULL,
    PRIMARY KEY (device, day)
);
CREATE TABLE friendships (
    uid TEXT NOT NULL REFERENCES accounts(uid),
    friend_uid TEXT NOT NULL REFERENCES accounts(uid),
    remark TEXT NOT NULL DEFAULT '',
    at BIGINT NOT NULL,
    days BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY (uid, friend_uid)
);
CREATE TABLE invite_rewards (
    invitee_uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    inviter_uid TEXT NOT NULL REFERENCES accounts(uid),
    at BIGINT NOT NULL,
    inviter_days BIGINT NOT NULL,
    inviter_points BIGINT NOT NULL,
    new_user_days BIGINT NOT NULL
);
CREATE TABLE notices (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    title TEXT NOT NULL,
    summary TEXT NOT NULL DEFAULT '',
    content TEXT NOT NULL DEFAULT '[]',
    route TEXT NOT NULL DEFAULT '',
    published_at BIGINT NOT NULL,
    withdrawn_at BIGINT
);
CREATE INDEX notices_by_time ON notices(published_at);
CREATE TABLE feedback (
    id BIGSERIAL PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    kind TEXT NOT NULL,
    text TEXT NOT NULL,
    contact TEXT NOT NULL DEFAULT '',
    created_at BIGINT NOT NULL
);
)sql");
    // Inserted within the same transaction as the tables.
    addBuiltinQuotes(db);
}

// What a single server keeps in its folder or memory and several servers must share: the
// signing secret, the pictures, and the counts of the abuse limits.
void sharedServerState(sql::Db& db) {
    // Secrets and pictures are stored as raw bytes; attempt counts are keyed by (name, key) and
    // indexed by window start so they can be looked up by time.
    db.exec(R"sql(
CREATE TABLE server_secrets (
    name TEXT PRIMARY KEY,
    value BYTEA NOT NULL
);
CREATE TABLE upload_files (
    name TEXT PRIMARY KEY,
    data BYTEA NOT NULL
);
CREATE TABLE attempt_counts (
    name TEXT NOT NULL,
    key TEXT NOT NULL,
    window_start BIGINT NOT NULL,
    count BIGINT NOT NULL,
    refused INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (name, key)
);
CREATE INDEX attempt_counts_by_start ON attempt_counts(window_start);
)sql");
}

// Append only, as the SQLite list.
constexpr Step kSteps[] = {
    {"accounts, documents, points, quotes, friends, notices and feedback", initialTables},
    {"secret, pictures and abuse counts shared by several servers", sharedServerState},
};

// Any number, the same in every server: the lock that lets one of them migrate at a time.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(7402660118)";

}  // namespace

// The version equals the number of steps in this list, separate from the SQLite count.
int latestPostgresSchemaVersion() { return static_cast<int>(std::size(kSteps)); }

void migratePostgres(sql::Db& db) {
    // Read committed (not serialisable): after waiting for the lock, the next statement sees
    // what a server that migrated meanwhile committed.
    db.exec("BEGIN");
    try {
        // pg_advisory_xact_lock waits until no other transaction holds the same key and releases
        // it at commit or rollback, so a second server blocks here and then sees the versions the
        // first recorded.
        db.exec(kMigrationLock);
        // Run after taking the lock, so only one server at a time creates it.
        db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER PRIMARY KEY)");
        // On an empty table max is NULL and coalesce makes it 0, so a fresh database runs from
        // step 1.
        auto current = db.scalar("SELECT coalesce(max(version), 0) FROM schema_version");
        // Thrown inside the try, so the catch rolls back and releases the lock before passing it
        // on.
        if (current > latestPostgresSchemaVersion())
            throw sql::Error("the database has schema version " + std::to_string(current) +
                             ", newer than this server knows (" +
                             std::to_string(latestPostgresSchemaVersion()) +
                             "); use a newer qimu-server");
        // e.g. current 1 with two steps runs only sharedServerState; current 2 runs nothing and
        // just commits.
        for (int version = static_cast<int>(current) + 1; version <= latestPostgresSchemaVersion();
             ++version) {
            kSteps[version - 1].apply(db);
            db.prepare("INSERT INTO schema_version (version) VALUES (?)")
                .bind(1, std::int64_t{version})
                .run();
        }
        db.commit();
    } catch (...) {
        // Undoes every step of this run together with its schema_version rows, leaving the
        // previous version intact.
        db.rollback();
        throw;
    }
}

}  // namespace qimu
