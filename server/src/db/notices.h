// Official notices the operator publishes to every user's message center.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qimu {

class Database;

struct Notice {
    std::string id;
    std::string type = "system";
    std::string title;
    std::string summary;
    std::vector<std::string> content;  // lines
    std::string route;                 // a word naming the module it leads to, or empty
    std::int64_t publishedAt = 0;
    std::optional<std::int64_t> withdrawnAt;
};

class Notices {
  public:
    explicit Notices(Database& db) : db_(db) {}

    // Stores the notice under a new id and answers it.
    Notice publish(Notice notice, std::int64_t nowMs);
    // False when no published notice has that id.
    bool withdraw(const std::string& id, std::int64_t nowMs);
    // Newest first; withdrawn ones only when asked for.
    std::vector<Notice> list(int limit, bool withWithdrawn);

  private:
    Database& db_;
};

}  // namespace qimu
