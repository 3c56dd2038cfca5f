/*
 * Keeps at most one pending SMS code per phone, by hash. reserve enforces the resend interval and
 * replaces the row, check compares a hash and counts wrong tries, and cancel drops the row. Each
 * runs as one database write, so its read and update happen together.
 */
#include "db/otp_codes.h"

#include "db/database.h"

namespace qimu {

std::int64_t OtpCodes::reserve(const std::string& phone, const std::string& codeHash,
                               std::int64_t nowMs, const OtpPolicy& policy) {
    return db_.write([&](sql::Db& db) -> std::int64_t {
        auto prev = db.prepare("SELECT sent_at FROM otp_codes WHERE phone = ?");
        prev.bind(1, phone);
        if (prev.step()) {
            // e.g. sent at 1000, resendMs 60000, now 31000 gives a wait of 30000 ms and stores
            // nothing; 0 means the new code was stored.
            std::int64_t wait = prev.int64(0) + policy.resendMs - nowMs;
            if (wait > 0) return wait;
        }
        db.prepare(
              "INSERT INTO otp_codes (phone, code_hash, sent_at, expires_at, attempts) "
              "VALUES (?, ?, ?, ?, 0) ON CONFLICT (phone) DO UPDATE SET "
              "code_hash = excluded.code_hash, sent_at = excluded.sent_at, "
              "expires_at = excluded.expires_at, attempts = 0")
            .bind(1, phone)
            .bind(2, codeHash)
            .bind(3, nowMs)
            .bind(4, nowMs + policy.ttlMs)
            .run();
        return 0;
    });
}

void OtpCodes::cancel(const std::string& phone) {
    db_.write([&](sql::Db& db) {
        db.prepare("DELETE FROM otp_codes WHERE phone = ?").bind(1, phone).run();
    });
}

OtpCheck OtpCodes::check(const std::string& phone, const std::string& codeHash, std::int64_t nowMs,
                         const OtpPolicy& policy, int& left) {
    return db_.write([&](sql::Db& db) {
        auto s =
            db.prepare("SELECT code_hash, expires_at, attempts FROM otp_codes WHERE phone = ?");
        s.bind(1, phone);
        // A missing row and an expired one both answer Expired; a code whose expiry equals now
        // counts as expired.
        if (!s.step() || s.int64(1) <= nowMs) return OtpCheck::Expired;
        std::string stored = s.text(0);
        int attempts = static_cast<int>(s.int64(2));
        if (stored == codeHash) {
            // Deleting the row means the code works once and the resend interval no longer
            // applies.
            db.prepare("DELETE FROM otp_codes WHERE phone = ?").bind(1, phone).run();
            return OtpCheck::Ok;
        }
        // e.g. maxAttempts 5 with 3 stored gives left 1, answers Wrong and stores 4; the next
        // wrong code gives left 0 and locks.
        left = policy.maxAttempts - attempts - 1;
        if (left <= 0) {
            // The last attempt is gone: the code can never be used, but the row stays so that
            // the resend interval still holds.
            db.prepare("UPDATE otp_codes SET attempts = ?, expires_at = 0 WHERE phone = ?")
                .bind(1, static_cast<std::int64_t>(policy.maxAttempts))
                .bind(2, phone)
                .run();
            return OtpCheck::Locked;
        }
        db.prepare("UPDATE otp_codes SET attempts = attempts + 1 WHERE phone = ?")
            .bind(1, phone)
            .run();
        return OtpCheck::Wrong;
    });
}

}  // namespace qimu
