// The server's one SQLite database: accounts, sync documents, pending SMS codes and uploads.
// Reads use a pool of connections; writes go one at a time through a single connection, each in
// its own transaction, so a write lands whole or not at all and time stamps can be ordered.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sqlite.h"

namespace qimu {

struct Account {
    std::string uid;
    std::string type;  // "anon" or "user"
    std::optional<std::string> username;
    std::optional<std::string> phone;
    std::optional<std::string> passwordHash;
    std::int64_t createdAt = 0;  // epoch ms
};

struct StoredDoc {
    std::string data;  // JSON text of the document
    std::int64_t updatedAt = 0;
};

enum class OtpCheck { Ok, Wrong, Expired, Locked };

struct OtpPolicy {
    std::int64_t ttlMs = 5 * 60 * 1000;
    std::int64_t resendMs = 60 * 1000;
    int maxAttempts = 5;
};

class Database {
  public:
    explicit Database(const std::filesystem::path& file);
    ~Database();

    // Accounts.
    Account createAccount(const std::string& type, std::optional<std::string> username,
                          std::optional<std::string> passwordHash, std::int64_t nowMs);
    std::optional<Account> findAccount(const std::string& uid);
    // By user name, else by phone number.
    std::optional<Account> findByLogin(const std::string& login);
    // The account of a phone number, created at its first use; `created` tells which.
    Account phoneAccount(const std::string& phone, std::int64_t nowMs, bool& created);
    void setPassword(const std::string& uid, const std::string& hash);
    // Binds `phone` to the account unless another account holds it. Binding makes an anonymous
    // account a full one, since it can now be signed in to.
    bool bindPhone(const std::string& uid, const std::string& phone);

    // Sync documents.
    std::optional<StoredDoc> document(const std::string& uid);
    // Stores the document and answers its new time stamp: the current time, or one past the
    // previous stamp when the clock has not moved on (or went back).
    std::int64_t putDocument(const std::string& uid, const std::string& data, std::int64_t nowMs);

    // SMS codes, kept only as keyed hashes. Reserving notes a send and answers how many ms the
    // caller has to wait first (0 = reserved). A failed send gives the reservation back.
    std::int64_t reserveOtp(const std::string& phone, const std::string& codeHash,
                            std::int64_t nowMs, const OtpPolicy& policy);
    void cancelOtp(const std::string& phone);
    // Checks a code; a correct one is used up, as is one tried too often. `left` gives the
    // attempts left after a wrong code.
    OtpCheck checkOtp(const std::string& phone, const std::string& codeHash, std::int64_t nowMs,
                      const OtpPolicy& policy, int& left);

    // Uploaded files, by their stored name.
    void addUpload(const std::string& name, const std::string& uid, std::int64_t nowMs);
    // Forgets the file when `uid` uploaded it; true when it did.
    bool removeUpload(const std::string& name, const std::string& uid);

  private:
    struct Pool;
    class Lease;
    Lease read();
    template <class F>
    auto write(F&& body);

    class Checkpointer;

    std::mutex writeMutex_;
    std::unique_ptr<sql::Db> writer_;
    std::shared_ptr<Pool> pool_;
    std::unique_ptr<Checkpointer> checkpointer_;  // declared last: stops first
};

}  // namespace qimu
