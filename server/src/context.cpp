#include "context.h"

#include <sys/stat.h>

namespace qimu {

namespace {

// The folder, created first, since the members after it keep their files there.
const std::filesystem::path& prepared(const std::filesystem::path& dir) {
    ensureDataDir(dir);
    return dir;
}

}  // namespace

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
      catalog(dir / "catalog.json") {}

}  // namespace qimu
