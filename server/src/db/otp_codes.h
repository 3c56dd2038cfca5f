// Pending SMS sign-in codes, kept only as keyed hashes.
#pragma once

#include <cstdint>
#include <string>

namespace qimu {

class Database;

enum class OtpCheck { Ok, Wrong, Expired, Locked };

struct OtpPolicy {
    std::int64_t ttlMs = 5 * 60 * 1000;
    std::int64_t resendMs = 60 * 1000;
    int maxAttempts = 5;
};

class OtpCodes {
  public:
    explicit OtpCodes(Database& db) : db_(db) {}

    // Notes a send and answers how many ms the caller has to wait first (0 = reserved). A failed
    // send gives the reservation back.
    std::int64_t reserve(const std::string& phone, const std::string& codeHash, std::int64_t nowMs,
                         const OtpPolicy& policy);
    void cancel(const std::string& phone);
    // Checks a code; a correct one is used up, as is one tried too often. `left` gives the
    // attempts left after a wrong code.
    OtpCheck check(const std::string& phone, const std::string& codeHash, std::int64_t nowMs,
                   const OtpPolicy& policy, int& left);

  private:
    Database& db_;
};

}  // namespace qimu
