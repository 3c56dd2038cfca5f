/*
 * Stores user feedback and pages through it: add inserts one entry and returns the id the database
 * gave it, list walks entries in id order after a cursor, and count totals them. Writes go through
 * the database's write path, reads through a read handle.
 */
#include "db/feedback.h"

#include "db/database.h"

namespace qimu {

std::int64_t FeedbackBox::add(const FeedbackEntry& e) {
    return db_.write([&](sql::Db& db) {
        auto s = db.prepare(
            "INSERT INTO feedback (uid, kind, text, contact, created_at) VALUES (?, ?, ?, ?, ?) "
            "RETURNING id");
        s.bind(1, e.uid).bind(2, e.kind).bind(3, e.text).bind(4, e.contact).bind(5, e.createdAt);
        s.step();
        // RETURNING yields a single row whose first column is the new id, so one step is enough.
        return s.int64(0);
    });
}

// Callers page by passing the last id they saw; e.g. afterId 10 with limit 5 answers ids 11 to 15
// where they exist.
std::vector<FeedbackEntry> FeedbackBox::list(std::int64_t afterId, int limit) {
    auto db = db_.read();
    auto s = db->prepare(
        "SELECT id, uid, kind, text, contact, created_at FROM feedback WHERE id > ? "
        "ORDER BY id LIMIT ?");
    // No limit: the largest number both engines take.
    s.bind(1, afterId).bind(2, limit > 0 ? std::int64_t{limit} : INT64_MAX);
    std::vector<FeedbackEntry> out;
    while (s.step())
        out.push_back({s.int64(0), s.text(1), s.text(2), s.text(3), s.text(4), s.int64(5)});
    return out;
}

std::int64_t FeedbackBox::count() {
    auto db = db_.read();
    return db->scalar("SELECT count(*) FROM feedback");
}

}  // namespace qimu
