#include "db/quotes.h"

#include "db/database.h"

namespace qimu {

namespace {

constexpr const char* kColumns = "SELECT q.text, q.author, q.origin, q.image, q.source ";

std::optional<Quote> readQuote(sql::Stmt& s) {
    if (!s.step()) return std::nullopt;
    return Quote{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)};
}

std::optional<Quote> storedOfTheDay(sql::Db& db, const std::string& day) {
    auto s = db.prepare(std::string(kColumns) +
                        "FROM daily_quotes d JOIN quotes q ON q.id = d.quote_id WHERE d.day = ?");
    s.bind(1, day);
    return readQuote(s);
}

}  // namespace

std::optional<Quote> Quotes::ofTheDay(const std::string& day, std::int64_t dayNumber) {
    {
        auto db = db_.read();
        if (auto q = storedOfTheDay(*db, day)) return q;
    }
    return db_.write([&](sql::Db& db) -> std::optional<Quote> {
        if (auto q = storedOfTheDay(db, day)) return q;  // another request was first
        std::int64_t count = db.scalar("SELECT count(*) FROM quotes");
        if (count == 0) return std::nullopt;
        std::int64_t index = ((dayNumber % count) + count) % count;
        db.prepare(
              "INSERT INTO daily_quotes (day, quote_id) "
              "SELECT ?, id FROM quotes WHERE true ORDER BY id LIMIT 1 OFFSET ? "
              "ON CONFLICT (day) DO UPDATE SET quote_id = excluded.quote_id")
            .bind(1, day)
            .bind(2, index)
            .run();
        // Once a day: the quota counts of earlier days are no longer needed.
        db.prepare("DELETE FROM quote_draws WHERE day < ?").bind(1, day).run();
        return storedOfTheDay(db, day);
    });
}

QuoteDraw Quotes::draw(const std::string& device, const std::string& day, int limit) {
    return db_.write([&](sql::Db& db) {
        QuoteDraw out;
        std::int64_t avoid = 0;
        auto prev =
            db.prepare("SELECT used, last_quote FROM quote_draws WHERE device = ? AND day = ?");
        prev.bind(1, device).bind(2, day);
        if (prev.step()) {
            out.used = static_cast<int>(prev.int64(0));
            avoid = prev.int64(1);
        } else {
            auto daily = db.prepare("SELECT quote_id FROM daily_quotes WHERE day = ?");
            daily.bind(1, day);
            if (daily.step()) avoid = daily.int64(0);
        }
        if (out.used >= limit) {
            out.limited = true;
            return out;
        }
        // ORDER BY the comparison first: another sentence when there is one, else the same.
        auto pick = db.prepare(
            "SELECT q.text, q.author, q.origin, q.image, q.source, q.id FROM quotes q "
            "ORDER BY q.id = ?, random() LIMIT 1");
        pick.bind(1, avoid);
        out.quote = readQuote(pick);
        if (!out.quote) return out;
        ++out.used;
        db.prepare(
              "INSERT INTO quote_draws (device, day, used, last_quote) VALUES (?, ?, ?, ?) "
              "ON CONFLICT(device, day) DO UPDATE SET used = excluded.used, "
              "last_quote = excluded.last_quote")
            .bind(1, device)
            .bind(2, day)
            .bind(3, static_cast<std::int64_t>(out.used))
            .bind(4, pick.int64(5))
            .run();
        return out;
    });
}

int Quotes::add(const std::vector<Quote>& quotes, bool replace, std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        if (replace) {
            db.exec("DELETE FROM daily_quotes");
            db.exec("DELETE FROM quotes");
        }
        int added = 0;
        for (const Quote& q : quotes) {
            db.prepare(
                  "INSERT INTO quotes (text, author, origin, image, source, added_at) "
                  "SELECT ?1, ?2, ?3, ?4, 'operator', ?5 "
                  "WHERE NOT EXISTS (SELECT 1 FROM quotes WHERE text = ?1)")
                .bind(1, q.text)
                .bind(2, q.author)
                .bind(3, q.origin)
                .bind(4, q.image)
                .bind(5, nowMs)
                .run();
            added += static_cast<int>(db.changes());
        }
        return added;
    });
}

std::vector<Quote> Quotes::all() {
    auto db = db_.read();
    auto s = db->prepare(std::string(kColumns) + "FROM quotes q ORDER BY q.id");
    std::vector<Quote> out;
    while (auto q = readQuote(s)) out.push_back(std::move(*q));
    return out;
}

}  // namespace qimu
