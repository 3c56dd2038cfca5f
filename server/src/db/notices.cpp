/*
 * Stores operator notices and lists them. publish gives a notice a random id and the current time
 * and stores its lines as a JSON array; list parses that array back, keeping only its string
 * elements; withdraw stamps a withdrawal time only once.
 */
#include "db/notices.h"

#include <nlohmann/json.hpp>

#include "crypto.h"
#include "db/database.h"

namespace qimu {

Notice Notices::publish(Notice notice, std::int64_t nowMs) {
    notice.id = "n-" + randomHex(8);
    notice.publishedAt = nowMs;
    std::string content = nlohmann::json(notice.content).dump();
    db_.write([&](sql::Db& db) {
        db.prepare(
              "INSERT INTO notices (id, type, title, summary, content, route, published_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?)")
            .bind(1, notice.id)
            .bind(2, notice.type)
            .bind(3, notice.title)
            .bind(4, notice.summary)
            .bind(5, content)
            .bind(6, notice.route)
            .bind(7, nowMs)
            .run();
    });
    return notice;
}

bool Notices::withdraw(const std::string& id, std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        // The IS NULL condition makes a second withdraw change no row, so it answers false and the
        // first time stays.
        db.prepare("UPDATE notices SET withdrawn_at = ? WHERE id = ? AND withdrawn_at IS NULL")
            .bind(1, nowMs)
            .bind(2, id)
            .run();
        return db.changes() == 1;
    });
}

std::vector<Notice> Notices::list(int limit, bool withWithdrawn) {
    auto db = db_.read();
    auto s =
        db->prepare(std::string("SELECT id, type, title, summary, content, route, published_at, "
                                "withdrawn_at FROM notices ") +
                    (withWithdrawn ? "" : "WHERE withdrawn_at IS NULL ") +
                    "ORDER BY published_at DESC, id LIMIT ?");
    s.bind(1, static_cast<std::int64_t>(limit));
    std::vector<Notice> out;
    while (s.step()) {
        // With exceptions off, unparseable text yields a discarded value that is not an array, so
        // the notice comes back with no lines instead of failing the whole list.
        auto lines = nlohmann::json::parse(s.view(4), nullptr, false);
        Notice n{s.text(0), s.text(1), s.text(2), s.text(3), {}, s.text(5), s.int64(6), {}};
        if (lines.is_array())
            for (auto& l : lines)
                if (l.is_string()) n.content.push_back(l.get<std::string>());
        if (!s.isNull(7)) n.withdrawnAt = s.int64(7);
        out.push_back(std::move(n));
    }
    return out;
}

}  // namespace qimu
