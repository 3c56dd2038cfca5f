#include "db/uploads.h"

#include "db/database.h"

namespace qimu {

void Uploads::add(const std::string& name, const std::string& uid, std::int64_t nowMs) {
    db_.write([&](sql::Db& db) {
        db.prepare("INSERT INTO uploads (name, uid, created_at) VALUES (?, ?, ?)")
            .bind(1, name)
            .bind(2, uid)
            .bind(3, nowMs)
            .run();
    });
}

bool Uploads::remove(const std::string& name, const std::string& uid) {
    return db_.write([&](sql::Db& db) {
        db.prepare("DELETE FROM uploads WHERE name = ? AND uid = ?")
            .bind(1, name)
            .bind(2, uid)
            .run();
        return db.changes() == 1;
    });
}

}  // namespace qimu
