// Everything the request handlers share: storage, signing, the SMS sender and limits.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "crypto.h"
#include "database.h"
#include "sms.h"

namespace qimu {

struct Limits {
    size_t documentBytes = 16 * 1024 * 1024;  // also the limit of any request body
    size_t imageBytes = 8 * 1024 * 1024;
    std::chrono::hours tokenLifetime{24 * 180};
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
    nlohmann::json catalog;           // section name -> object
    OtpPolicy otp;
    Limits limits;
};

// Creates `dir` (mode 0700) and its parents when missing.
void ensureDataDir(const std::filesystem::path& dir);

std::int64_t nowMs();

}  // namespace qimu
