// Which account owns which uploaded file; and, when several servers share the database, the
// files themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qimu {

class Database;

class Uploads {
  public:
    explicit Uploads(Database& db) : db_(db) {}

    // `name` is the stored file's path below the uploads folder.
    void add(const std::string& name, const std::string& uid, std::int64_t nowMs);
    // Forgets the file when `uid` uploaded it; true when it did.
    bool remove(const std::string& name, const std::string& uid);
    // Forgets `uid`'s files in `folder` beyond its `keep` newest; answers their names.
    std::vector<std::string> reap(const std::string& folder, const std::string& uid, int keep);

    // The file's bytes, kept in the database.
    void storeFile(const std::string& name, const std::string& bytes);
    std::optional<std::string> file(const std::string& name);
    void dropFile(const std::string& name);

  private:
    Database& db_;
};

}  // namespace qimu
