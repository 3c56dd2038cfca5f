/*
 * Derives readable codes from a user id so that they match what the clients compute. The id is
 * trimmed, turned into UTF-16 code units and hashed with 32-bit FNV-1a over those units.
 * inviteCodeFor writes two such hashes as four base-31 characters each, and numericShortId maps
 * one hash onto eight digits. isInviteCode checks only the shape of a code, and maskPhone hides
 * the middle of a phone number.
 */
#include "codes.h"

#include <cstdint>
#include <vector>

namespace qimu {

namespace {

// The text as UTF-16 code units, which the clients hash; invalid bytes count as themselves.
std::vector<std::uint16_t> utf16(std::string_view s) {
    std::vector<std::uint16_t> units;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
        // gives 4. A stray continuation byte, or a sequence cut off at the end, becomes one unit
        // of its own value.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            units.push_back(c);
            ++i;
            continue;
        }
        // The lead byte keeps its low 7 - len bits: for len 2 the mask is 0xFF >> 3 = 0x1F.
        std::uint32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // Code points above 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600 after the
        // subtraction, which gives 0xD83D and then 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(cp));
        }
        i += len;
    }
    return units;
}

std::uint32_t fnv1a(std::string_view s) {
    std::uint32_t h = 0x811C9DC5u;
    for (std::uint16_t unit : utf16(s)) {
        h ^= unit;
        h *= 0x01000193u;
    }
    return h;
}

std::string_view trimmed(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

void appendChars(std::string& out, std::uint32_t h) {
    for (int i = 0; i < 4; ++i) {
        // Writes four base-31 digits, least significant first. 31^4 is 923521, so only the low
        // part of the hash shows in the code.
        out += kInviteAlphabet[h % kInviteAlphabet.size()];
        h /= kInviteAlphabet.size();
    }
}

}  // namespace

std::string inviteCodeFor(std::string_view uid) {
    std::string seed(trimmed(uid));
    if (seed.empty()) seed = "qimu-anonymous";
    std::string code = "QIMU-";
    appendChars(code, fnv1a(seed));
    // A second hash of the seed with a suffix supplies the other four characters.
    appendChars(code, fnv1a(seed + "#fern"));
    return code;
}

std::string numericShortId(std::string_view uid) {
    std::string_view id = trimmed(uid);
    if (id.empty()) return "";
    // The remainder of % 90000000 runs from 0 to 89999999, so adding 10000000 always gives eight
    // digits.
    return std::to_string(fnv1a(id) % 90000000u + 10000000u);
}

bool isInviteCode(std::string_view code) {
    if (code.size() != 13 || code.substr(0, 5) != "QIMU-") return false;
    for (char c : code.substr(5))
        if (kInviteAlphabet.find(c) == std::string_view::npos) return false;
    return true;
}

std::string maskPhone(std::string_view phone) {
    std::string_view p = trimmed(phone);
    if (p.size() < 8) return std::string(p);
    return std::string(p.substr(0, 3)) + "****" + std::string(p.substr(p.size() - 4));
}

}  // namespace qimu
