/*
 * Keeps each account's synced document in one row, together with the stamp of its last write and
 * the ids of recent writes stored as a single space-separated text. get reads through a pooled
 * connection. put checks the base stamp, updates the id list, stamps and writes the document in
 * one write transaction, and in that same transaction may copy display fields to the account row.
 */
#include "db/documents.h"

#include <algorithm>
#include <sstream>

#include "db/database.h"

namespace qimu {

namespace {

// Write ids are kept as one text, separated by spaces (ids never hold one).
std::vector<std::string> splitIds(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    // Splits on any whitespace, so an empty text gives an empty list and repeated spaces yield no
    // empty ids.
    for (std::string id; in >> id;) out.push_back(id);
    return out;
}

std::string joinIds(const std::vector<std::string>& ids) {
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : " ") + id;
    return out;
}

}  // namespace

std::optional<StoredDoc> Documents::get(const std::string& uid) {
    auto db = db_.read();
    auto s =
        db->prepare("SELECT data, updated_at, write_id, write_ids FROM documents WHERE uid = ?");
    s.bind(1, uid);
    if (!s.step()) return std::nullopt;
    return StoredDoc{s.text(0), s.int64(1), s.text(2), splitIds(s.text(3))};
}

PutResult Documents::put(const std::string& uid, const std::string& data,
                         const std::optional<DisplayFields>& display, const WriteTerms& terms,
                         std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        auto prev = db.prepare("SELECT updated_at, write_ids FROM documents WHERE uid = ?");
        prev.bind(1, uid);
        bool exists = prev.step();
        std::int64_t current = exists ? prev.int64(0) : 0;
        // The check is optimistic: a caller that names a base stamp other than the stored one (0
        // when there is no row) is refused, gets the current stamp back, and nothing is written.
        if (terms.baseUpdatedAt && *terms.baseUpdatedAt != current)
            return PutResult{false, current};
        std::vector<std::string> ids = exists ? splitIds(prev.text(1)) : std::vector<std::string>{};
        // A repeated write id moves to the front, keeping the list newest first and capped at
        // kKeptWriteIds. An empty id leaves the list untouched.
        if (!terms.writeId.empty()) {
            std::erase(ids, terms.writeId);
            ids.insert(ids.begin(), terms.writeId);
            if (ids.size() > kKeptWriteIds) ids.resize(kKeptWriteIds);
        }
        // Stamps only ever increase. For example, with a previous stamp of 1000 and a now of 990,
        // the new stamp is 1001.
        std::int64_t stamp = exists ? std::max(nowMs, current + 1) : nowMs;
        db.prepare(
              "INSERT INTO documents (uid, data, updated_at, write_id, write_ids) "
              "VALUES (?, ?, ?, ?, ?) "
              "ON CONFLICT(uid) DO UPDATE SET data = excluded.data, "
              "updated_at = excluded.updated_at, write_id = excluded.write_id, "
              "write_ids = excluded.write_ids")
            .bind(1, uid)
            .bindLarge(2, data)
            .bind(3, stamp)
            .bind(4, terms.writeId)
            .bind(5, joinIds(ids))
            .run();
        // This runs in the same transaction as the document write, so the account's nickname and
        // avatar never disagree with a committed document.
        if (display)
            db.prepare("UPDATE accounts SET nickname = ?, avatar = ? WHERE uid = ?")
                .bind(1, display->nickname)
                .bind(2, display->avatar)
                .bind(3, uid)
                .run();
        return PutResult{true, stamp};
    });
}

}  // namespace qimu
