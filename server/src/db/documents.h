// The one synced document per account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qimu {

class Database;

struct StoredDoc {
    std::string data;  // JSON text of the document
    std::int64_t updatedAt = 0;
    std::string writeId;                // the client's id of the write that stored it, or ""
    std::vector<std::string> writeIds;  // ids of the latest identified writes, newest first
};

// What a client says about its write: the stamp of the document it merged against (the write
// is refused when the stored one has moved on; 0 means none stored yet) and an id of its own, so
// that a client whose answer was lost can recognise its write in a later GET.
struct WriteTerms {
    std::optional<std::int64_t> baseUpdatedAt;
    std::string writeId;
};

struct PutResult {
    bool stored = false;
    std::int64_t updatedAt = 0;  // the new stamp, or the current one when refused
};

// What friends see of an account, taken from its document.
struct DisplayFields {
    std::string nickname;
    std::string avatar;
};

class Documents {
  public:
    explicit Documents(Database& db) : db_(db) {}

    std::optional<StoredDoc> get(const std::string& uid);
    // Stores the document unless `terms` name a stamp other than the stored one. The new stamp
    // is the current time, or one past the previous stamp when the clock has not moved on (or
    // went back). `display`, when given, is copied to the account in the same transaction.
    PutResult put(const std::string& uid, const std::string& data,
                  const std::optional<DisplayFields>& display, const WriteTerms& terms,
                  std::int64_t nowMs);

    // Enough that a device whose answer was lost still finds its write after a long stretch of
    // another device's edits (each about a write); the list is answered with every GET.
    static constexpr size_t kKeptWriteIds = 64;

  private:
    Database& db_;
};

}  // namespace qimu
