#include "db/wallets.h"

#include "db/database.h"

namespace qimu {

namespace {

Membership membershipOf(const std::string& tier, std::int64_t until, bool lifetime,
                        std::int64_t nowMs) {
    Membership m;
    m.lifetime = lifetime;
    m.active = lifetime || until > nowMs;
    m.tier = lifetime ? "lifetime" : m.active ? tier : "free";
    m.expiresAt = lifetime ? 0 : until;
    m.daysLeft = m.active && !lifetime ? (until - nowMs + kDayMs - 1) / kDayMs : 0;
    return m;
}

void ensureWallet(sql::Db& db, const std::string& uid) {
    db.prepare("INSERT INTO wallets (uid) VALUES (?) ON CONFLICT DO NOTHING").bind(1, uid).run();
}

}  // namespace

Wallet Wallets::read(sql::Db& db, const std::string& uid, std::int64_t nowMs) {
    auto s = db.prepare("SELECT points, tier, member_until, lifetime FROM wallets WHERE uid = ?");
    s.bind(1, uid);
    if (!s.step()) return Wallet{0, membershipOf("free", 0, false, nowMs)};
    return Wallet{s.int64(0), membershipOf(s.text(1), s.int64(2), s.int64(3) != 0, nowMs)};
}

std::optional<std::int64_t> Wallets::addPoints(sql::Db& db, const std::string& uid,
                                               std::int64_t delta, const std::string& action,
                                               const std::string& reason, std::int64_t nowMs) {
    ensureWallet(db, uid);
    std::int64_t balance = read(db, uid, nowMs).points + delta;
    if (balance < 0) return std::nullopt;
    db.prepare("UPDATE wallets SET points = ? WHERE uid = ?").bind(1, balance).bind(2, uid).run();
    db.prepare(
          "INSERT INTO point_logs (uid, at, delta, balance, action, reason) "
          "VALUES (?, ?, ?, ?, ?, ?)")
        .bind(1, uid)
        .bind(2, nowMs)
        .bind(3, delta)
        .bind(4, balance)
        .bind(5, action)
        .bind(6, reason)
        .run();
    return balance;
}

void Wallets::extendMembership(sql::Db& db, const std::string& uid, std::int64_t days,
                               const std::string& tier, std::int64_t nowMs) {
    ensureWallet(db, uid);
    if (tier == "lifetime") {
        db.prepare("UPDATE wallets SET lifetime = 1, tier = 'lifetime' WHERE uid = ?")
            .bind(1, uid)
            .run();
        return;
    }
    auto s = db.prepare("SELECT tier, member_until, lifetime FROM wallets WHERE uid = ?");
    s.bind(1, uid);
    s.step();
    if (s.int64(2) != 0) return;  // nothing to add to a lifetime membership
    bool active = s.int64(1) > nowMs;
    std::int64_t until = (active ? s.int64(1) : nowMs) + days * kDayMs;
    std::string newTier = !tier.empty() ? tier : active ? s.text(0) : "pro";
    db.prepare("UPDATE wallets SET member_until = ?, tier = ? WHERE uid = ?")
        .bind(1, until)
        .bind(2, newTier)
        .bind(3, uid)
        .run();
}

Wallet Wallets::get(const std::string& uid, std::int64_t nowMs) {
    auto db = db_.read();
    return read(*db, uid, nowMs);
}

std::vector<PointLog> Wallets::logs(const std::string& uid, int limit) {
    auto db = db_.read();
    auto s = db->prepare(
        "SELECT at, delta, balance, action, reason FROM point_logs WHERE uid = ? "
        "ORDER BY id DESC LIMIT ?");
    s.bind(1, uid).bind(2, static_cast<std::int64_t>(limit));
    std::vector<PointLog> out;
    while (s.step()) out.push_back({s.int64(0), s.int64(1), s.int64(2), s.text(3), s.text(4)});
    return out;
}

RedeemResult Wallets::redeem(const std::string& uid, int days, std::int64_t rate,
                             std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        std::int64_t cost = days * rate;
        Wallet before = read(db, uid, nowMs);
        if (before.member.lifetime) return RedeemResult{RedeemOutcome::Lifetime, cost, before};
        if (!addPoints(db, uid, -cost, "redeem", "兑换 " + std::to_string(days) + " 天会员", nowMs))
            return RedeemResult{RedeemOutcome::NotEnoughPoints, cost, before};
        extendMembership(db, uid, days, "", nowMs);
        return RedeemResult{RedeemOutcome::Done, cost, read(db, uid, nowMs)};
    });
}

std::optional<Wallet> Wallets::grantPoints(const std::string& uid, std::int64_t delta,
                                           const std::string& reason, std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) -> std::optional<Wallet> {
        if (!addPoints(db, uid, delta, "admin.adjust", reason, nowMs)) return std::nullopt;
        return read(db, uid, nowMs);
    });
}

Wallet Wallets::grantMembership(const std::string& uid, std::int64_t days, const std::string& tier,
                                std::int64_t nowMs) {
    return db_.write([&](sql::Db& db) {
        extendMembership(db, uid, days, tier, nowMs);
        return read(db, uid, nowMs);
    });
}

}  // namespace qimu
