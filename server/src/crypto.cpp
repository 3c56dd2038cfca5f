/*
 * Implements secrets, session tokens and password hashing on libsodium. A token is a URL-alphabet
 * base64 payload plus an HMAC-SHA256 of that base64 text under the server secret. verify checks
 * the MAC before it decodes or parses anything. Password hashing goes through HashSlot, which
 * admits a bounded number of callers and lets only two of them hash at once. The secret file is
 * created with O_EXCL, so an existing key file is read and never replaced.
 */
#include "crypto.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <semaphore>
#include <stdexcept>
#include <system_error>

namespace qimu {

namespace {

constexpr int kB64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string toBase64(const unsigned char* data, size_t len) {
    std::string out(sodium_base64_encoded_len(len, kB64), '\0');
    sodium_bin2base64(out.data(), out.size(), data, len, kB64);
    out.resize(out.size() - 1);  // drop the terminating NUL
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    // Decoding never yields more bytes than there are characters, so text.size() is enough room.
    std::string out(text.size(), '\0');
    size_t len = 0;
    const char* end = nullptr;
    // sodium stops at the first character outside the alphabet. Requiring end to reach the end of
    // text rejects trailing characters instead of ignoring them.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &len, &end, kB64) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

using Mac = std::array<unsigned char, crypto_auth_hmacsha256_BYTES>;

Mac hmac(const Secret& key, std::string_view message) {
    Mac mac;
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, key.data(), key.size());
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&st, mac.data());
    return mac;
}

[[noreturn]] void sysFail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// File descriptor that closes itself.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Each hash takes a core and tens of megabytes: two run at a time and a few more wait. A
// caller beyond those is turned away at once instead of holding its thread in a long queue.
constexpr int kHashesRunning = 2;
// At most six callers can be inside a HashSlot: two hashing and four waiting on the semaphore.
constexpr int kHashesAdmitted = kHashesRunning + 4;
std::counting_semaphore<kHashesRunning> hashSlots{kHashesRunning};
std::atomic<int> hashesAdmitted{0};

struct HashSlot {
    HashSlot() {
        // fetch_add returns the count from before this caller. The seventh caller therefore sees
        // 6, undoes its increment and throws.
        if (hashesAdmitted.fetch_add(1) >= kHashesAdmitted) {
            --hashesAdmitted;
            throw HashersBusy();
        }
        // Blocks until one of the two running hashes releases its slot.
        hashSlots.acquire();
    }
    ~HashSlot() {
        hashSlots.release();
        --hashesAdmitted;
    }
    HashSlot(const HashSlot&) = delete;
    HashSlot& operator=(const HashSlot&) = delete;
};

}  // namespace

void initCrypto() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
}

std::string randomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<unsigned char*>(raw.data()), bytes);
    // Drops the NUL that sodium_bin2hex writes after the digits.
    hex.pop_back();
    return hex;
}

std::string randomDigits(int digits) {
    std::string out;
    // randombytes_uniform(10) draws without modulo bias, so every digit is equally likely.
    for (int i = 0; i < digits; ++i) out += static_cast<char>('0' + randombytes_uniform(10));
    return out;
}

Secret loadOrCreateSecret(const std::filesystem::path& file) {
    Secret secret;
    // When the file already exists, O_EXCL makes this open fail with EEXIST, and the code falls
    // through to reading it.
    Fd created{open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (created.fd >= 0) {
        randombytes_buf(secret.data(), secret.size());
        if (write(created.fd, secret.data(), secret.size()) != ssize_t(secret.size()) ||
            fsync(created.fd) != 0) {
            // The partial file is removed so that the next start creates a fresh secret instead of
            // failing on a short file.
            unlink(file.c_str());
            sysFail("cannot write " + file.string());
        }
        return secret;
    }
    if (errno != EEXIST) sysFail("cannot create " + file.string());

    Fd existing{open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (existing.fd < 0) sysFail("cannot read " + file.string());
    struct stat st {};
    // Any group or other permission bit causes the file to be narrowed to owner read and write.
    if (fstat(existing.fd, &st) == 0 && (st.st_mode & 077) != 0) fchmod(existing.fd, 0600);
    if (read(existing.fd, secret.data(), secret.size()) != ssize_t(secret.size()))
        throw std::runtime_error(file.string() + " is damaged (expected 32 bytes)");
    return secret;
}

std::string keyedHash(const Secret& key, std::string_view message) {
    Mac mac = hmac(key, message);
    std::string hex(mac.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
    hex.pop_back();
    return hex;
}

std::string TokenSigner::issue(std::string_view uid, std::int64_t generation,
                               std::chrono::system_clock::time_point expiry) const {
    auto exp = std::chrono::duration_cast<std::chrono::seconds>(expiry.time_since_epoch());
    // Example: uid "a:b", generation 5 and expiry 900 seconds give the payload "2:a:b:5:900".
    std::string payload = "2:" + std::string(uid) + ":" + std::to_string(generation) + ":" +
                          std::to_string(exp.count());
    std::string head =
        toBase64(reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
    // The MAC covers the base64 head, which is exactly the text that verify sees before decoding.
    Mac mac = hmac(secret_, head);
    return head + "." + toBase64(mac.data(), mac.size());
}

std::optional<TokenClaims> TokenSigner::verify(std::string_view token,
                                               std::chrono::system_clock::time_point now) const {
    // Oversized tokens are refused before any decoding or hashing.
    if (token.size() > 512) return std::nullopt;
    auto dot = token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view head = token.substr(0, dot);
    auto mac = fromBase64(token.substr(dot + 1));
    Mac expected = hmac(secret_, head);
    // sodium_memcmp compares in constant time. Bad base64 or a MAC of the wrong length also fails
    // here.
    if (!mac || mac->size() != expected.size() ||
        sodium_memcmp(mac->data(), expected.data(), expected.size()) != 0)
        return std::nullopt;

    auto payload = fromBase64(head);
    if (!payload) return std::nullopt;
    // Fields after the version: uid, [generation,] expiry.
    bool withGeneration = payload->starts_with("2:");
    if (!withGeneration && !payload->starts_with("1:")) return std::nullopt;
    // Fields are split from the right, so a uid may contain colons. In "2:a:b:5:900" the last
    // colon gives expiry 900, the next gives generation 5, and uid "a:b" remains.
    auto colon = payload->rfind(':');
    // A last colon at index 1 or 2 leaves no uid between the version and the expiry.
    if (colon <= 2) return std::nullopt;
    TokenClaims claims;
    long long exp = 0;
    try {
        exp = std::stoll(payload->substr(colon + 1));
        std::string rest = payload->substr(2, colon - 2);
        if (withGeneration) {
            auto split = rest.rfind(':');
            // A split at 0 means an empty uid.
            if (split == std::string::npos || split == 0) return std::nullopt;
            claims.generation = std::stoll(rest.substr(split + 1));
            rest.resize(split);
        }
        claims.uid = std::move(rest);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    auto nowSec = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch());
    // A token stops holding at its expiry second, not after it.
    if (exp <= nowSec.count()) return std::nullopt;
    return claims;
}

std::string hashPassword(std::string_view password) {
    // The slot is held for the whole hash and released by its destructor, also when hashing
    // throws.
    HashSlot slot;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

bool checkPassword(const std::string& hash, std::string_view password) {
    HashSlot slot;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace qimu
