// Everything the request handlers share: storage, signing, the SMS sender, the operator's
// catalogue and limits.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "catalog.h"
#include "clock.h"
#include "crypto.h"
#include "db/database.h"
#include "pictures.h"
#include "rate_limit.h"
#include "sms.h"

namespace qimu {

struct Limits {
    size_t documentBytes = 16 * 1024 * 1024;  // also the limit of any request body
    size_t imageBytes = 8 * 1024 * 1024;
    std::chrono::hours tokenLifetime{24 * 180};
    int quoteDrawsPerDevice = 10;  // random quotes per device and day
    // Finding people by phone number, account number or invite code: few for a person adding
    // friends, too few to walk through the numbers.
    int lookupsPerAccount = 30;
    int lookupsPerAddress = 100;
    std::chrono::hours lookupWindow{1};
};

// Abuse limits of the requests anyone can make, per client address and for everyone together,
// and of what one account may store. Generous for people, far too few for a script.
struct AbuseLimits {
    using minutes = std::chrono::minutes;
    RateLimiter signupsByAddress{30, minutes(60)};
    RateLimiter signupsOverall{2000, minutes(60)};
    RateLimiter loginsByAddress{30, minutes(10)};
    RateLimiter loginsOverall{1000, minutes(1)};
    RateLimiter codeSendsByAddress{10, minutes(60)};
    RateLimiter codeSendsOverall{500, minutes(60)};
    RateLimiter codesByPhone{10, minutes(24 * 60)};
    RateLimiter codeChecksByAddress{30, minutes(10)};
    RateLimiter codeChecksOverall{1000, minutes(1)};
    // Wrong codes of a number across all its codes: guessing stops long before it could hit.
    RateLimiter failedCodesByPhone{10, minutes(24 * 60)};
    RateLimiter uploadsByAccount{200, minutes(24 * 60)};
    RateLimiter uploadBytesByAccount{300 * 1024 * 1024, minutes(24 * 60)};

    // The limit of that name (as the operator's --abuse-limit option names it), or null.
    RateLimiter* find(std::string_view name);
};

struct Context {
    // Opens (creating when new) the data folder: database, signing secret, uploads, catalogue.
    // With a PostgreSQL database, what several servers must share lives there instead: the
    // secret, the pictures and the abuse counts.
    explicit Context(const std::filesystem::path& dataDir, const DatabaseSettings& database = {});

    std::filesystem::path dataDir;
    Database db;
    Secret secret;
    TokenSigner tokens;
    std::unique_ptr<Pictures> pictures;
    std::unique_ptr<CodeSender> sms;  // null: sign-in by SMS code unavailable
    Catalog catalog;
    OtpPolicy otp;
    Limits limits;
    RateLimiter lookupsByAccount{limits.lookupsPerAccount, limits.lookupWindow};
    RateLimiter lookupsByAddress{limits.lookupsPerAddress, limits.lookupWindow};
    AbuseLimits abuse;
};

// Creates `dir` (mode 0700) and its parents when missing; an existing folder is left as it is.
void ensureDataDir(const std::filesystem::path& dir);

}  // namespace qimu
