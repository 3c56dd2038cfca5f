// The schema's history, one numbered list of steps per engine, each step run once and recorded
// (SQLite: in user_version; PostgreSQL: in the schema_version table), so any older database is
// brought up to date at start. A change of the schema adds a step to both lists.
#pragma once

#include "db/sql.h"

namespace qimu {

// The version the newest step leaves behind.
int latestSchemaVersion();

// Applies every step newer than the database's version. Refuses a database written by a newer
// server, whose tables this one would misread.
void migrate(sql::Db& db);

// The same for a PostgreSQL database, all pending steps in one transaction under a lock, so that
// servers starting together migrate once and a failed step leaves nothing half done.
int latestPostgresSchemaVersion();
void migratePostgres(sql::Db& db);

// The sentences every new database starts with.
void addBuiltinQuotes(sql::Db& db);

}  // namespace qimu
