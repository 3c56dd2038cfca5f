#include "context.h"

#include <sys/stat.h>

#include <utility>

namespace qimu {

namespace {

// The folder, created first, since the members after it keep their files there.
const std::filesystem::path& prepared(const std::filesystem::path& dir) {
    ensureDataDir(dir);
    return dir;
}

}  // namespace

void ensureDataDir(const std::filesystem::path& dir) {
    // A folder the operator made keeps the mode the operator gave it.
    if (std::filesystem::create_directories(dir)) chmod(dir.c_str(), 0700);
}

namespace {

// The names the operator tunes the limits by.
constexpr std::pair<std::string_view, RateLimiter AbuseLimits::*> kAbuseLimits[] = {
    {"signups-per-address", &AbuseLimits::signupsByAddress},
    {"signups", &AbuseLimits::signupsOverall},
    {"logins-per-address", &AbuseLimits::loginsByAddress},
    {"logins", &AbuseLimits::loginsOverall},
    {"code-sends-per-address", &AbuseLimits::codeSendsByAddress},
    {"code-sends", &AbuseLimits::codeSendsOverall},
    {"codes-per-phone", &AbuseLimits::codesByPhone},
    {"code-checks-per-address", &AbuseLimits::codeChecksByAddress},
    {"code-checks", &AbuseLimits::codeChecksOverall},
    {"failed-codes-per-phone", &AbuseLimits::failedCodesByPhone},
    {"uploads-per-account", &AbuseLimits::uploadsByAccount},
    {"upload-bytes-per-account", &AbuseLimits::uploadBytesByAccount},
};

}  // namespace

RateLimiter* AbuseLimits::find(std::string_view name) {
    for (const auto& [n, member] : kAbuseLimits)
        if (n == name) return &(this->*member);
    return nullptr;
}

Context::Context(const std::filesystem::path& dir)
    : dataDir(prepared(dir)),
      uploadsDir(dir / "uploads"),
      secret(loadOrCreateSecret(dir / "secret.key")),
      tokens(secret),
      db(dir / "qimu.db"),
      catalog(dir / "catalog.json") {}

}  // namespace qimu
