/*
 * Brings a SQLite database up to the newest schema by running an ordered list of steps, where a
 * step's version is its position in kSteps plus one. migrate gives each step its own transaction:
 * it reads user_version, skips the step when the database already has it, and otherwise applies it
 * and records the new version before committing, so a failure leaves the database at the last
 * finished step. Because versions count positions in the list, steps may only be appended.
 */
#include "db/migrations.h"

#include <string>

#include "builtin_quotes.h"

namespace qimu {

namespace {

// A label for the step and the function that issues its SQL on the open connection.
struct Step {
    const char* what;
    void (*apply)(sql::Db&);
};

// Servers before versioned schemas created these tables with IF NOT EXISTS at every start and
// left user_version at 0; on such a database this step changes nothing.
void baseTables(sql::Db& db) {
    db.exec(R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    uid TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    username TEXT UNIQUE,
    phone TEXT UNIQUE,
    password_hash TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS documents (
    uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    data TEXT NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS otp_codes (
    phone TEXT PRIMARY KEY,
    code_hash TEXT NOT NULL,
    sent_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS uploads (
    name TEXT PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    created_at INTEGER NOT NULL
);
)sql");
}

// The account number and invite code every client derives from the uid, kept so that people
// can be found by them; the display name and avatar copied out of the synced document, so that
// friends see them without the server opening documents.
void accountCodesAndDisplay(sql::Db& db) {
    // The added columns carry defaults so existing rows stay valid; the first UPDATE fills the
    // codes through the SQL functions qimu_short_id and qimu_invite_code, which must be registered
    // on the connection before this step runs. The second copies from each valid JSON document the
    // nickname, cut to 64 characters, and the avatar only when it is text under /uploads/, uses
    // only the listed characters and is at most 200 long, else ''. Accounts without a document
    // keep the defaults.
    db.exec(R"sql(
ALTER TABLE accounts ADD COLUMN short_id TEXT NOT NULL DEFAULT '';
ALTER TABLE accounts ADD COLUMN invite_code TEXT NOT NULL DEFAULT '';
ALTER TABLE accounts ADD COLUMN invite_claimed_at INTEGER;
ALTER TABLE accounts ADD COLUMN nickname TEXT NOT NULL DEFAULT '';
ALTER TABLE accounts ADD COLUMN avatar TEXT NOT NULL DEFAULT '';
UPDATE accounts SET short_id = qimu_short_id(uid), invite_code = qimu_invite_code(uid);
UPDATE accounts SET
    nickname = CASE WHEN json_type(d.data, '$.mine.nickname') = 'text'
                    THEN substr(json_extract(d.data, '$.mine.nickname'), 1, 64) ELSE '' END,
    avatar = CASE WHEN json_type(d.data, '$.mine.avatar') = 'text'
                       AND json_extract(d.data, '$.mine.avatar') GLOB '/uploads/*'
                       AND NOT json_extract(d.data, '$.mine.avatar') GLOB '*[^A-Za-z0-9/._?=-]*'
                       AND length(json_extract(d.data, '$.mine.avatar')) <= 200
                  THEN json_extract(d.data, '$.mine.avatar') ELSE '' END
FROM documents AS d WHERE d.uid = accounts.uid AND json_valid(d.data);
CREATE INDEX accounts_short_id ON accounts(short_id);
CREATE INDEX accounts_invite_code ON accounts(invite_code);
)sql");
}

void pointsAndMembership(sql::Db& db) {
    // The CHECK makes any write that would take points below zero fail; each point_logs row keeps
    // the balance after its change, and the index lets one account's log be read in id order.
    db.exec(R"sql(
CREATE TABLE wallets (
    uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    points INTEGER NOT NULL DEFAULT 0 CHECK (points >= 0),
    tier TEXT NOT NULL DEFAULT 'free',
    member_until INTEGER NOT NULL DEFAULT 0,
    lifetime INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE TABLE point_logs (
    id INTEGER PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    at INTEGER NOT NULL,
    delta INTEGER NOT NULL,
    balance INTEGER NOT NULL,
    action TEXT NOT NULL,
    reason TEXT NOT NULL DEFAULT ''
);
CREATE INDEX point_logs_by_account ON point_logs(uid, id);
)sql");
}

void quotes(sql::Db& db) {
    // quote_draws holds one row per device and day.
    db.exec(R"sql(
CREATE TABLE quotes (
    id INTEGER PRIMARY KEY,
    text TEXT NOT NULL,
    author TEXT NOT NULL DEFAULT '',
    origin TEXT NOT NULL DEFAULT '',
    image TEXT NOT NULL DEFAULT '',
    source TEXT NOT NULL,
    added_at INTEGER NOT NULL
);
CREATE TABLE daily_quotes (
    day TEXT PRIMARY KEY,
    quote_id INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE quote_draws (
    device TEXT NOT NULL,
    day TEXT NOT NULL,
    used INTEGER NOT NULL,
    last_quote INTEGER NOT NULL,
    PRIMARY KEY (device, day)
) WITHOUT ROWID;
)sql");
    // The builtin quotes go in within the same transaction as the tables, so the quotes table
    // never appears empty after this step.
    addBuiltinQuotes(db);
}

}  // namespace

// Also called by the PostgreSQL initial step, so both engines start with the same rows: each quote
// stored with source 'builtin', added_at 0 and the default empty image.
void addBuiltinQuotes(sql::Db& db) {
    for (const auto& q : kBuiltinQuotes)
        db.prepare(
              "INSERT INTO quotes (text, author, origin, source, added_at) "
              "VALUES (?, ?, ?, 'builtin', 0)")
            .bind(1, q.text)
            .bind(2, q.author)
            .bind(3, q.origin)
            .run();
}

namespace {

void friends(sql::Db& db) {
    // The primary key (uid, friend_uid) refuses a second row for the same side, and invite_rewards
    // keyed by invitee_uid refuses a second reward for the same new user.
    db.exec(R"sql(
CREATE TABLE friendships (
    uid TEXT NOT NULL REFERENCES accounts(uid),
    friend_uid TEXT NOT NULL REFERENCES accounts(uid),
    remark TEXT NOT NULL DEFAULT '',
    at INTEGER NOT NULL,
    days INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (uid, friend_uid)
) WITHOUT ROWID;
CREATE TABLE invite_rewards (
    invitee_uid TEXT PRIMARY KEY REFERENCES accounts(uid),
    inviter_uid TEXT NOT NULL REFERENCES accounts(uid),
    at INTEGER NOT NULL,
    inviter_days INTEGER NOT NULL,
    inviter_points INTEGER NOT NULL,
    new_user_days INTEGER NOT NULL
) WITHOUT ROWID;
)sql");
}

void noticesAndFeedback(sql::Db& db) {
    // A notice's content defaults to '[]', an empty JSON array, the form the notice list parses
    // back into lines.
    db.exec(R"sql(
CREATE TABLE notices (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    title TEXT NOT NULL,
    summary TEXT NOT NULL DEFAULT '',
    content TEXT NOT NULL DEFAULT '[]',
    route TEXT NOT NULL DEFAULT '',
    published_at INTEGER NOT NULL,
    withdrawn_at INTEGER
) WITHOUT ROWID;
CREATE INDEX notices_by_time ON notices(published_at);
CREATE TABLE feedback (
    id INTEGER PRIMARY KEY,
    uid TEXT NOT NULL REFERENCES accounts(uid),
    kind TEXT NOT NULL,
    text TEXT NOT NULL,
    contact TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
)sql");
}

void sessionGenerations(sql::Db& db) {
    db.exec("ALTER TABLE accounts ADD COLUMN session_generation INTEGER NOT NULL DEFAULT 0");
}

// Which client write stored each document: clients recognise their own upload after a lost answer.
void documentWriteIds(sql::Db& db) {
    // Documents already stored get empty write ids through the defaults.
    db.exec(R"sql(
ALTER TABLE documents ADD COLUMN write_id TEXT NOT NULL DEFAULT '';
ALTER TABLE documents ADD COLUMN write_ids TEXT NOT NULL DEFAULT '';
)sql");
}

// Append only: a step that has shipped is never changed, since databases already carry it.
constexpr Step kSteps[] = {
    {"accounts, documents, SMS codes and uploads", baseTables},
    {"account numbers, invite codes and display names", accountCodesAndDisplay},
    {"points and membership", pointsAndMembership},
    {"quotes", quotes},
    {"friends and invitation rewards", friends},
    {"notices and feedback", noticesAndFeedback},
    {"session generations", sessionGenerations},
    {"write ids of synced documents", documentWriteIds},
};

}  // namespace

// The version equals the number of steps; eight steps mean version 8.
int latestSchemaVersion() { return static_cast<int>(std::size(kSteps)); }

void migrate(sql::Db& db) {
    for (int version = 1; version <= latestSchemaVersion(); ++version) {
        sql::Transaction tx(db);
        // Read inside the transaction: another process (an operator command) may be migrating
        // the same file at the same moment.
        auto current = db.scalar("PRAGMA user_version");
        // Refused before any step runs, so an older server never writes to a database whose tables
        // it would misread.
        if (current > latestSchemaVersion())
            throw sql::Error("the database has schema version " + std::to_string(current) +
                             ", newer than this server knows (" +
                             std::to_string(latestSchemaVersion()) + "); use a newer qimu-server");
        if (current >= version) continue;  // the transaction rolls back, having changed nothing
        kSteps[version - 1].apply(db);
        // Set inside the same transaction as the step, so the step and its version number commit
        // together or not at all.
        db.exec(("PRAGMA user_version = " + std::to_string(version)).c_str());
        // Until this commit a step that throws leaves the transaction uncommitted, and the
        // exception ends the loop.
        tx.commit();
    }
}

}  // namespace qimu
