// Which account owns which uploaded file.
#pragma once

#include <cstdint>
#include <string>

namespace qimu {

class Database;

class Uploads {
  public:
    explicit Uploads(Database& db) : db_(db) {}

    // `name` is the stored file's path below the uploads folder.
    void add(const std::string& name, const std::string& uid, std::int64_t nowMs);
    // Forgets the file when `uid` uploaded it; true when it did.
    bool remove(const std::string& name, const std::string& uid);

  private:
    Database& db_;
};

}  // namespace qimu
