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
            "SELECT name FROM uploads WHERE uid = ? AND substr(name, 1, ?) = ? "
            "ORDER BY created_at DESC, rowid DESC LIMIT 9223372036854775807 OFFSET ?");
        std::string prefix = folder + "/";
        older.bind(1, uid)
            .bind(2, static_cast<std::int64_t>(prefix.size()))
            .bind(3, prefix)
            .bind(4, static_cast<std::int64_t>(keep));
        while (older.step()) names.push_back(older.text(0));
        for (const auto& name : names)
            db.prepare("DELETE FROM uploads WHERE name = ?").bind(1, name).run();
        return names;
    });
}

void Uploads::storeFile(const std::string& name, const std::string& bytes) {
    db_.write([&](sql::Db& db) {
        db.prepare("INSERT INTO upload_files (name, data) VALUES (?, ?)")
            .bind(1, name)
            .bindBlob(2, bytes)
            .run();
    });
}

std::optional<std::string> Uploads::file(const std::string& name) {
    auto db = db_.read();
    auto s = db->prepare("SELECT data FROM upload_files WHERE name = ?");
    s.bind(1, name);
    if (!s.step()) return std::nullopt;
    return s.blob(0);
}

void Uploads::dropFile(const std::string& name) {
    db_.write([&](sql::Db& db) {
        db.prepare("DELETE FROM upload_files WHERE name = ?").bind(1, name).run();
    });
}

}  // namespace qimu
