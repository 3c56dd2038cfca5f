// Secrets, signed session tokens and password hashing (libsodium).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qimu {

using Secret = std::array<unsigned char, 32>;

// Calls sodium_init once; throws when libsodium cannot start.
void initCrypto();

// Random lowercase hex text of `bytes` random bytes.
std::string randomHex(size_t bytes);
// A uniformly random decimal code of `digits` digits (leading zeros kept).
std::string randomDigits(int digits);

// Reads the signing secret from `file`, creating it (mode 0600) with fresh random bytes when it
// does not exist yet. A file readable by others is narrowed to 0600.
Secret loadOrCreateSecret(const std::filesystem::path& file);

// HMAC-SHA256 of `message` under `key`, as lowercase hex. Used to keep SMS codes out of the
// database in the clear.
std::string keyedHash(const Secret& key, std::string_view message);

struct TokenClaims {
    std::string uid;
    std::int64_t generation = 0;  // the account's session generation when it was issued
    bool operator==(const TokenClaims&) const = default;
};

// Bearer tokens: "<base64url(payload)>.<base64url(HMAC-SHA256)>", payload
// "2:<uid>:<generation>:<expiry in epoch seconds>" (tokens of the first server, "1:<uid>:
// <expiry>", are of generation 0). A token holds while the account's session generation is
// the token's: signing out everywhere bumps it.
class TokenSigner {
  public:
    explicit TokenSigner(const Secret& secret) : secret_(secret) {}
    std::string issue(std::string_view uid, std::int64_t generation,
                      std::chrono::system_clock::time_point expiry) const;
    // What a well-formed, correctly signed, unexpired token says.
    std::optional<TokenClaims> verify(std::string_view token,
                                      std::chrono::system_clock::time_point now) const;

  private:
    Secret secret_;
};

// Argon2id in libsodium's self-describing string form. At most a few hashes run at the same
// time: each one takes tens of megabytes. Both throw HashersBusy when too many already run
// or wait.
std::string hashPassword(std::string_view password);
bool checkPassword(const std::string& hash, std::string_view password);

struct HashersBusy : std::runtime_error {
    HashersBusy() : std::runtime_error("password hashing is busy") {}
};

}  // namespace qimu
