#include "context.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace qimu {

namespace {

nlohmann::json loadCatalog(const std::filesystem::path& file) {
    nlohmann::json catalog = {
        {"branding", {{"name", "栖木待办"}, {"logo", ""}, {"pcLogo", ""}}},
        {"fonts", {{"fonts", nlohmann::json::array()}}},  // web fonts offered besides the system's
    };
    std::ifstream in(file);
    if (!in) return catalog;
    auto custom = nlohmann::json::parse(in, nullptr, false);
    if (custom.is_discarded() || !custom.is_object())
        throw std::runtime_error(file.string() + " is not a JSON object");
    for (auto& [section, value] : custom.items()) {
        if (!value.is_object())
            throw std::runtime_error(file.string() + ": section \"" + section +
                                     "\" must be an object");
        catalog[section] = value;
    }
    return catalog;
}

// The folder, created first, since the members after it keep their files there.
const std::filesystem::path& prepared(const std::filesystem::path& dir) {
    ensureDataDir(dir);
    return dir;
}

}  // namespace

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ensureDataDir(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    chmod(dir.c_str(), 0700);
}

Context::Context(const std::filesystem::path& dir)
    : dataDir(prepared(dir)),
      uploadsDir(dir / "uploads"),
      secret(loadOrCreateSecret(dir / "secret.key")),
      tokens(secret),
      db(dir / "qimu.db"),
      catalog(loadCatalog(dir / "catalog.json")) {}

}  // namespace qimu
