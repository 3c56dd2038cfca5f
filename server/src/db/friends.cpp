/*
 * Keeps mutual friendships and the one-time invitation reward. bind runs in one write transaction:
 * it checks for an existing row, decides inviter and invitee by creation time, inserts one row per
 * side, and when the reward applies credits both wallets and records the invitee in invite_rewards
 * so no later bind rewards them again. list joins the user's own rows with the friends' accounts,
 * and setRemark edits only the user's own side.
 */
#include "db/friends.h"

#include "codes.h"
#include "db/database.h"

namespace qimu {

namespace {

void addFriendship(sql::Db& db, const std::string& uid, const std::string& friendUid,
                   std::int64_t days, std::int64_t nowMs) {
    db.prepare("INSERT INTO friendships (uid, friend_uid, at, days) VALUES (?, ?, ?, ?)")
        .bind(1, uid)
        .bind(2, friendUid)
        .bind(3, nowMs)
        .bind(4, days)
        .run();
}

// invite_rewards is keyed by the invitee, so any row for this uid means they were already rewarded
// once.
bool rewardedBefore(sql::Db& db, const std::string& uid) {
    auto s = db.prepare("SELECT 1 FROM invite_rewards WHERE invitee_uid = ?");
    s.bind(1, uid);
    return s.step();
}

}  // namespace

std::vector<Friend> Friends::list(const std::string& uid) {
    auto db = db_.read();
    auto s = db->prepare(
        "SELECT a.uid, f.remark, a.nickname, a.username, a.phone, a.short_id, a.avatar, f.at, "
        "f.days FROM friendships f JOIN accounts a ON a.uid = f.friend_uid WHERE f.uid = ? "
        "ORDER BY f.at DESC, a.uid");
    s.bind(1, uid);
    std::vector<Friend> out;
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.text(2), s.optText(3),
                       s.isNull(4) ? "" : maskPhone(s.text(4)), s.text(5), s.text(6), s.int64(7),
                       s.int64(8)});
    return out;
}

BindResult Friends::bind(const Account& caller, const Account& owner,
                         const InviteCampaign& campaign, std::int64_t nowMs) {
    // Checked before opening a write, so binding to oneself touches nothing.
    if (caller.uid == owner.uid) return {BindOutcome::Self};
    return db_.write([&](sql::Db& db) -> BindResult {
        // Only the caller-to-owner row is looked up.
        auto existing = db.prepare("SELECT 1 FROM friendships WHERE uid = ? AND friend_uid = ?");
        existing.bind(1, caller.uid).bind(2, owner.uid);
        if (existing.step()) return {BindOutcome::Exists};

        // Equal creation times make the owner the invitee; e.g. caller created at 1000 and owner
        // at 2000 makes the owner invitee and the caller inviter. The reward also needs the
        // inviter strictly older, so equal times earn nothing.
        bool ownerIsNewer = owner.createdAt >= caller.createdAt;
        const Account& invitee = ownerIsNewer ? owner : caller;
        const Account& inviter = ownerIsNewer ? caller : owner;
        // The window test uses <=, so with a 7-day window an invitee created exactly 7 days
        // earlier still qualifies and one millisecond later does not.
        bool rewarded = campaign.enabled && invitee.signedIn() && inviter.signedIn() &&
                        inviter.createdAt < invitee.createdAt &&
                        nowMs - invitee.createdAt <= campaign.newUserWindowDays * kDayMs &&
                        !rewardedBefore(db, invitee.uid);
        std::int64_t inviterDays = rewarded ? campaign.inviterDays : 0;
        std::int64_t inviterPoints = rewarded ? campaign.inviterPoints : 0;
        std::int64_t newUserDays = rewarded ? campaign.newUserDays : 0;

        // Both sides are written even without a reward, each with days 0, so list shows the
        // friendship with nothing earned.
        addFriendship(db, inviter.uid, invitee.uid, inviterDays, nowMs);
        addFriendship(db, invitee.uid, inviter.uid, newUserDays, nowMs);
        if (rewarded) {
            if (inviterDays > 0) Wallets::extendMembership(db, inviter.uid, inviterDays, "", nowMs);
            if (inviterPoints > 0)
                Wallets::addPoints(db, inviter.uid, inviterPoints, "invite.reward",
                                   "邀请新用户注册", nowMs);
            if (newUserDays > 0) Wallets::extendMembership(db, invitee.uid, newUserDays, "", nowMs);
            db.prepare(
                  "INSERT INTO invite_rewards (invitee_uid, inviter_uid, at, inviter_days, "
                  "inviter_points, new_user_days) VALUES (?, ?, ?, ?, ?, ?)")
                .bind(1, invitee.uid)
                .bind(2, inviter.uid)
                .bind(3, nowMs)
                .bind(4, inviterDays)
                .bind(5, inviterPoints)
                .bind(6, newUserDays)
                .run();
        }
        // inviter is a reference to either caller or owner, so comparing addresses tells which
        // role the caller got; the result then reports only the caller's earnings, the inviter's
        // days and points or else the new user's days.
        bool callerInvited = &inviter == &caller;
        return {BindOutcome::Bound, callerInvited ? inviterDays : 0,
                callerInvited ? inviterPoints : 0, callerInvited ? 0 : newUserDays};
    });
}

bool Friends::setRemark(const std::string& uid, const std::string& friendUid,
                        const std::string& remark) {
    return db_.write([&](sql::Db& db) {
        db.prepare("UPDATE friendships SET remark = ? WHERE uid = ? AND friend_uid = ?")
            .bind(1, remark)
            .bind(2, uid)
            .bind(3, friendUid)
            .run();
        // With (uid, friend_uid) as primary key the update touches one row when the friendship
        // exists and none otherwise.
        return db.changes() == 1;
    });
}

}  // namespace qimu
