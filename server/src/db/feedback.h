// Feedback that users send from the app, for the operator to read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qimu {

class Database;

struct FeedbackEntry {
    std::int64_t id = 0;
    std::string uid;
    std::string kind;  // "feature", "bug" or "other"
    std::string text;
    std::string contact;
    std::int64_t createdAt = 0;
};

class FeedbackBox {
  public:
    explicit FeedbackBox(Database& db) : db_(db) {}

    // Answers the new entry's id.
    std::int64_t add(const FeedbackEntry& entry);
    // Oldest first, those after `afterId`; at most `limit` (0 = all).
    std::vector<FeedbackEntry> list(std::int64_t afterId, int limit);
    std::int64_t count();

  private:
    Database& db_;
};

}  // namespace qimu
