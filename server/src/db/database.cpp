/*
 * Chooses the engine from the settings: an empty URL opens the SQLite file, and any other URL
 * opens PostgreSQL.
 */
#include "db/database.h"

namespace qimu {

Database::Database(const std::filesystem::path& file, const DatabaseSettings& settings)
    : engine_(settings.url.empty() ? sql::Engine::Sqlite : sql::Engine::Postgres),
      backend_(settings.url.empty() ? openSqlite(file) : openPostgres(settings)) {}

Database::~Database() = default;

}  // namespace qimu
