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

std::vector<std::string> Uploads::reap(const std::string& folder, const std::string& uid,
                                       int keep) {
    return db_.write([&](sql::Db& db) {
        std::vector<std::string> names;
        auto older = db.prepare(
            "SELECT name FROM uploads WHERE uid = ? AND name GLOB ? "
            "ORDER BY created_at DESC, rowid DESC LIMIT -1 OFFSET ?");
        older.bind(1, uid).bind(2, folder + "/*").bind(3, static_cast<std::int64_t>(keep));
        while (older.step()) names.push_back(older.text(0));
        for (const auto& name : names)
            db.prepare("DELETE FROM uploads WHERE name = ?").bind(1, name).run();
        return names;
    });
}

}  // namespace qimu
