// Everything the request handlers share: storage, signing, the SMS sender, the operator's
// catalogue and limits.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>

#include "catalog.h"
#include "clock.h"
#include "crypto.h"
#include "db/database.h"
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

struct Context {
    // Opens (creating when new) the data folder: database, signing secret, uploads, catalogue.
    explicit Context(const std::filesystem::path& dataDir);

    std::filesystem::path dataDir;
    std::filesystem::path uploadsDir;
    Secret secret;
    TokenSigner tokens;
    Database db;
    std::unique_ptr<CodeSender> sms;  // null: sign-in by SMS code unavailable
    Catalog catalog;
    OtpPolicy otp;
    Limits limits;
    RateLimiter lookupsByAccount{limits.lookupsPerAccount, limits.lookupWindow};
    RateLimiter lookupsByAddress{limits.lookupsPerAddress, limits.lookupWindow};
};

// Creates `dir` (mode 0700) and its parents when missing.
void ensureDataDir(const std::filesystem::path& dir);

}  // namespace qimu
