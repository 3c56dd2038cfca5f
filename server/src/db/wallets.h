// What an account holds on the server: its points, with a log of every change, and its
// membership. Neither is part of the synced document.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qimu {

class Database;
namespace sql {
class Db;
}

struct Membership {
    std::string tier;            // "free", "pro", "yearly" or "lifetime"
    std::int64_t expiresAt = 0;  // epoch ms; 0 for lifetime or never a member
    bool active = false;
    bool lifetime = false;
    std::int64_t daysLeft = 0;  // whole days, rounded up; 0 for lifetime
};

struct Wallet {
    std::int64_t points = 0;
    Membership member;
};

struct PointLog {
    std::int64_t at = 0;
    std::int64_t delta = 0;
    std::int64_t balance = 0;  // after the change
    std::string action;        // "redeem", "invite.reward", "admin.adjust", ...
    std::string reason;
};

enum class RedeemOutcome { Done, NotEnoughPoints, Lifetime };

struct RedeemResult {
    RedeemOutcome outcome;
    std::int64_t cost = 0;
    Wallet wallet;  // after the exchange, or as it was
};

inline constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;

class Wallets {
  public:
    explicit Wallets(Database& db) : db_(db) {}

    Wallet get(const std::string& uid, std::int64_t nowMs);
    // Newest first.
    std::vector<PointLog> logs(const std::string& uid, int limit);
    // Takes days × rate points and adds the days in one transaction: both or neither.
    RedeemResult redeem(const std::string& uid, int days, std::int64_t rate, std::int64_t nowMs);
    // Operator grants. Points: nothing when the balance would drop below zero.
    std::optional<Wallet> grantPoints(const std::string& uid, std::int64_t delta,
                                      const std::string& reason, std::int64_t nowMs);
    Wallet grantMembership(const std::string& uid, std::int64_t days, const std::string& tier,
                           std::int64_t nowMs);

    // Building blocks for write transactions of other areas.
    // The new balance, or nothing (and no change) when it would drop below zero.
    static std::optional<std::int64_t> addPoints(sql::Db& db, const std::string& uid,
                                                 std::int64_t delta, const std::string& action,
                                                 const std::string& reason, std::int64_t nowMs);
    // Adds `days` after the current end (or now, when not a member). `tier` empty keeps the
    // running tier ("pro" for a new member); "lifetime" makes the membership permanent.
    static void extendMembership(sql::Db& db, const std::string& uid, std::int64_t days,
                                 const std::string& tier, std::int64_t nowMs);
    static Wallet read(sql::Db& db, const std::string& uid, std::int64_t nowMs);

  private:
    Database& db_;
};

}  // namespace qimu
