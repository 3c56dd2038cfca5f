// The one synced document per account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qimu {

class Database;

struct StoredDoc {
    std::string data;  // JSON text of the document
    std::int64_t updatedAt = 0;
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
    // Stores the document and answers its new time stamp: the current time, or one past the
    // previous stamp when the clock has not moved on (or went back). `display`, when given, is
    // copied to the account in the same transaction.
    std::int64_t put(const std::string& uid, const std::string& data,
                     const std::optional<DisplayFields>& display, std::int64_t nowMs);

  private:
    Database& db_;
};

}  // namespace qimu
