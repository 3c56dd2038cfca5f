/*
 * Reads and writes the accounts table for the Accounts class. Reads take a pooled connection from
 * db_.read(), while each change runs inside db_.write, so its lookups and updates share one
 * transaction. Every query selects the same ten columns from kColumns, whose order readAccount
 * relies on, and adds only its own WHERE clause. New accounts get a random uid, from which their
 * short id and invite code are computed; their nickname and avatar start empty.
 */
#include "db/accounts.h"

#include "codes.h"
#include "crypto.h"
#include "db/database.h"

namespace qimu {

namespace {

// The trailing space lets a WHERE clause be appended directly. The column order must match the
// indexes read in readAccount.
constexpr const char* kColumns =
    "SELECT uid, type, username, phone, password_hash, created_at, short_id, invite_code, "
    "nickname, avatar FROM accounts ";

// Steps the statement once and answers nullopt when no row is left, so a second call on the same
// statement tells whether another row matched. Columns 2 to 4 may be NULL and are read as
// optional.
std::optional<Account> readAccount(sql::Stmt& s) {
    if (!s.step()) return std::nullopt;
    return Account{s.text(0),  s.text(1), s.optText(2), s.optText(3), s.optText(4),
                   s.int64(5), s.text(6), s.text(7),    s.text(8),    s.text(9)};
}

// `where` is appended to kColumns and must hold exactly one placeholder, which is bound to
// `value`. Only the first matching row is read.
std::optional<Account> accountWhere(sql::Db& db, const std::string& where,
                                    const std::string& value) {
    auto s = db.prepare(kColumns + where);
    s.bind(1, value);
    return readAccount(s);
}

// The short id and invite code come from the uid, so the same uid always gives the same pair.
// Nickname and avatar are left out of the INSERT and returned as empty strings.
Account insertAccount(sql::Db& db, const std::string& type,
                      const std::optional<std::string>& username,
                      const std::optional<std::string>& phone,
                      const std::optional<std::string>& passwordHash, std::int64_t nowMs) {
    std::string uid = randomHex(12);
    Account a{
        uid, type, username, phone, passwordHash, nowMs, numericShortId(uid), inviteCodeFor(uid),
        "",  ""};
    db.prepare(
          "INSERT INTO accounts (uid, type, username, phone, password_hash, created_at, "
          "short_id, invite_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, a.uid)
        .bind(2, a.type)
        .bind(3, a.username)
        .bind(4, a.phone)
        .bind(5, a.passwordHash)
        .bind(6, a.createdAt)
        .bind(7, a.shortId)
        .bind(8, a.inviteCode)
        .run();
    return a;
}

}  // namespace

// The account is always created without a phone; accounts keyed by phone come from phoneAccount.
Account Accounts::create(const std::string& type, std::optional<std::string> username,
                         std::optional<std::string> passwordHash, std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        return insertAccount(db, type, username, std::nullopt, passwordHash, nowMs);
    });
}

std::optional<Account> Accounts::find(sql::Db& db, const std::string& uid) {
    return accountWhere(db, "WHERE uid = ?", uid);
}

std::optional<Account> Accounts::find(const std::string& uid) {
    auto db = db_.read();
    return find(*db, uid);
}

// A user-name match wins: when the login is one account's user name and another account's phone,
// the first account is answered.
std::optional<Account> Accounts::findByLogin(const std::string& login) {
    auto db = db_.read();
    if (auto a = accountWhere(*db, "WHERE username = ?", login)) return a;
    return accountWhere(*db, "WHERE phone = ?", login);
}

// Tried in order as uid, then user name, then phone, each lookup on its own read lease.
std::optional<Account> Accounts::findForOperator(const std::string& who) {
    if (auto a = find(who)) return a;
    return findByLogin(who);
}

// The lookup and the insert share one write transaction, so two first uses of the same phone
// cannot both insert. `created` is set inside the body, so when the body runs again, its last run
// decides the value.
Account Accounts::phoneAccount(const std::string& phone, std::int64_t nowMs, bool& created) {
    return db_.write([&](sql::Db& db) {
        auto found = accountWhere(db, "WHERE phone = ?", phone);
        created = !found;
        return found ? *found : insertAccount(db, "user", std::nullopt, phone, std::nullopt, nowMs);
    });
}

void Accounts::setPassword(const std::string& uid, const std::string& hash) {
    db_.write([&](sql::Db& db) {
        db.prepare("UPDATE accounts SET password_hash = ? WHERE uid = ?")
            .bind(1, hash)
            .bind(2, uid)
            .run();
    });
}

// A phone this uid already holds passes the check and is written again. The type becomes 'user'
// even when it already was.
bool Accounts::bindPhone(const std::string& uid, const std::string& phone) {
    return db_.write([&](sql::Db& db) {
        auto holder = accountWhere(db, "WHERE phone = ?", phone);
        if (holder && holder->uid != uid) return false;
        db.prepare("UPDATE accounts SET phone = ?, type = 'user' WHERE uid = ?")
            .bind(1, phone)
            .bind(2, uid)
            .run();
        return true;
    });
}

std::optional<Account> Accounts::findSignedInByPhone(const std::string& phone) {
    auto db = db_.read();
    return accountWhere(*db, "WHERE phone = ? AND type = 'user'", phone);
}

std::optional<Account> Accounts::findSignedInByShortId(const std::string& shortId) {
    auto db = db_.read();
    // LIMIT 2 is enough to tell one match from several.
    auto s = db->prepare(std::string(kColumns) + "WHERE short_id = ? AND type = 'user' LIMIT 2");
    s.bind(1, shortId);
    auto first = readAccount(s);
    // No match, or a second row, answers nothing, so a short id shared by two full accounts names
    // neither.
    if (!first || readAccount(s)) return std::nullopt;
    return first;
}

std::optional<Account> Accounts::findByInviteCode(const std::string& code) {
    auto db = db_.read();
    // `invite_claimed_at IS NULL` is false for claimed rows, so they sort first; `type <> 'user'`
    // then puts full accounts before anonymous ones, and created_at puts the oldest first.
    return accountWhere(*db,
                        "WHERE invite_code = ? ORDER BY invite_claimed_at IS NULL, "
                        "type <> 'user', created_at LIMIT 1",
                        code);
}

bool Accounts::claimInviteCode(const std::string& uid, const std::string& code,
                               std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        // coalesce keeps the first claim time, so claiming again leaves the time unchanged but
        // still matches the row.
        db.prepare(
              "UPDATE accounts SET invite_claimed_at = coalesce(invite_claimed_at, ?) "
              "WHERE uid = ? AND invite_code = ?")
            .bind(1, nowMs)
            .bind(2, uid)
            .bind(3, code)
            .run();
        // Exactly one row matches only when the uid exists and `code` is its own.
        return db.changes() == 1;
    });
}

}  // namespace qimu
