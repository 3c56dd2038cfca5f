// Accounts: anonymous identities and full accounts (a user name with a password, or a phone
// number), with the numbers and codes people use to find each other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qimu {

class Database;
namespace sql {
class Db;
class Stmt;
}  // namespace sql

struct Account {
    std::string uid;
    std::string type;  // "anon" or "user"
    std::optional<std::string> username;
    std::optional<std::string> phone;
    std::optional<std::string> passwordHash;
    std::int64_t createdAt = 0;  // epoch ms
    std::string shortId;         // the eight-digit account number
    std::string inviteCode;
    std::string nickname;  // from the account's synced document
    std::string avatar;    // likewise; a server-relative path or empty

    bool signedIn() const { return type == "user"; }
};

class Accounts {
  public:
    explicit Accounts(Database& db) : db_(db) {}

    Account create(const std::string& type, std::optional<std::string> username,
                   std::optional<std::string> passwordHash, std::int64_t nowMs);
    std::optional<Account> find(const std::string& uid);
    // By user name, else by phone number.
    std::optional<Account> findByLogin(const std::string& login);
    // What an operator may type to name an account: its uid, user name or phone number.
    std::optional<Account> findForOperator(const std::string& who);
    // The account of a phone number, created at its first use; `created` tells which.
    Account phoneAccount(const std::string& phone, std::int64_t nowMs, bool& created);
    void setPassword(const std::string& uid, const std::string& hash);
    // Binds `phone` to the account unless another account holds it. Binding makes an anonymous
    // account a full one, since it can now be signed in to.
    bool bindPhone(const std::string& uid, const std::string& phone);

    // Full accounts only: anonymous identities are not people one can add.
    std::optional<Account> findSignedInByPhone(const std::string& phone);
    // Nothing when no full account, or more than one, has the number.
    std::optional<Account> findSignedInByShortId(const std::string& shortId);
    // Codes can collide: the account that claimed the code wins, then a full account, then the
    // oldest.
    std::optional<Account> findByInviteCode(const std::string& code);
    // Records that the account uses its code; false when `code` is not the account's.
    bool claimInviteCode(const std::string& uid, const std::string& code, std::int64_t nowMs);

    // Within a write transaction.
    static std::optional<Account> find(sql::Db& db, const std::string& uid);

  private:
    Database& db_;
};

}  // namespace qimu
