// Friendship through invite codes: always mutual, one row per side with that side's own remark.
// A friendship that brings a new user to the service rewards both people once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/accounts.h"

namespace qimu {

class Database;

struct Friend {
    std::string uid;
    std::string remark;  // this user's note on the friend
    std::string nickname;
    std::optional<std::string> username;
    std::string phoneMasked;
    std::string shortId;
    std::string avatar;
    std::int64_t at = 0;    // when the friendship began
    std::int64_t days = 0;  // membership days it earned this user
};

// The operator's invitation campaign.
struct InviteCampaign {
    bool enabled = false;
    std::int64_t inviterDays = 0;
    std::int64_t inviterPoints = 0;
    std::int64_t newUserDays = 0;
    std::int64_t newUserWindowDays = 0;  // how long after sign-up an account counts as new
};

enum class BindOutcome { Bound, Self, Exists };

struct BindResult {
    BindOutcome outcome;
    // What the caller earned: as the inviter (days and points) or as the new user (days).
    std::int64_t inviterDays = 0;
    std::int64_t inviterPoints = 0;
    std::int64_t newUserDays = 0;
};

class Friends {
  public:
    explicit Friends(Database& db) : db_(db) {}

    // Newest friendship first.
    std::vector<Friend> list(const std::string& uid);
    // Makes the two accounts friends. Of the two, the newer one is the invited new user when it
    // is a full account that signed up within the campaign's window and was never rewarded
    // before, and the older one is a full account too: then the older earns the inviter's
    // reward and the newer the new user's.
    BindResult bind(const Account& caller, const Account& owner, const InviteCampaign& campaign,
                    std::int64_t nowMs);
    // False when the two are not friends.
    bool setRemark(const std::string& uid, const std::string& friendUid, const std::string& remark);

  private:
    Database& db_;
};

}  // namespace qimu
