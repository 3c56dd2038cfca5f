// The schema's history: a numbered list of steps, each run once in its own transaction and
// recorded in SQLite's user_version, so any older database is brought up to date at start.
#pragma once

#include "db/sqlite.h"

namespace qimu {

// The version the newest step leaves behind.
int latestSchemaVersion();

// Applies every step newer than the database's version. Refuses a database written by a newer
// server, whose tables this one would misread.
void migrate(sql::Db& db);

}  // namespace qimu
