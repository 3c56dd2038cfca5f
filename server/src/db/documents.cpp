#include "db/documents.h"

#include <algorithm>

#include "db/database.h"

namespace qimu {

std::optional<StoredDoc> Documents::get(const std::string& uid) {
    auto db = db_.read();
    auto s = db->prepare("SELECT data, updated_at FROM documents WHERE uid = ?");
    s.bind(1, uid);
    if (!s.step()) return std::nullopt;
    return StoredDoc{s.text(0), s.int64(1)};
}

std::int64_t Documents::put(const std::string& uid, const std::string& data,
                            const std::optional<DisplayFields>& display, std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        auto prev = db.prepare("SELECT updated_at FROM documents WHERE uid = ?");
        prev.bind(1, uid);
        std::int64_t stamp = prev.step() ? std::max(nowMs, prev.int64(0) + 1) : nowMs;
        db.prepare(
              "INSERT INTO documents (uid, data, updated_at) VALUES (?, ?, ?) "
              "ON CONFLICT(uid) DO UPDATE SET data = excluded.data, "
              "updated_at = excluded.updated_at")
            .bind(1, uid)
            .bindLarge(2, data)
            .bind(3, stamp)
            .run();
        if (display)
            db.prepare("UPDATE accounts SET nickname = ?, avatar = ? WHERE uid = ?")
                .bind(1, display->nickname)
                .bind(2, display->avatar)
                .bind(3, uid)
                .run();
        return stamp;
    });
}

}  // namespace qimu
