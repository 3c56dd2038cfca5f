// Which account owns which uploaded file.
#pragma once

#include <cstdint>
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

  private:
    Database& db_;
};

}  // namespace qimu
