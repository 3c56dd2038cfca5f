#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace qimu {

// Creates or truncates `path` and writes all of `contents`; returns the failure's description.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents);

// Paths the user picked in this run's save dialog: the only files a page may have written.
class ExportPaths {
  public:
    void grant(const std::string& path) { granted_.insert(path); }
    bool allows(const std::string& path) const { return granted_.contains(path); }

  private:
    std::set<std::string> granted_;
};

}  // namespace qimu
