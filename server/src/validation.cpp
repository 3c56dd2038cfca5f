/*
 * Checks and normalizes text that users type. `utf8Length` is the shared decoder: `isUserName`,
 * `isPassword` and `isPlainText` all call it, so their limits count code points rather than bytes,
 * and malformed UTF-8 fails all three. `trim` strips white space at both ends, including the
 * ideographic space.
 */
#include "validation.h"

#include <algorithm>
#include <optional>

namespace qimu {

std::optional<size_t> utf8Length(std::string_view s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); ++count) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3,
        // 11110xxx is 4, and a stray continuation byte or 0xF8 and above gives 0. For example,
        // 0xE4 >> 4 is 14, so the sequence is 3 bytes.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Also fails a sequence cut short by the end of the text.
        if (len == 0 || i + len > s.size()) return std::nullopt;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return std::nullopt;
        i += len;
    }
    return count;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool isPhone(std::string_view s) {
    // For example, "13800138000" passes, while "12800138000" fails on its second digit.
    return s.size() == 11 && s[0] == '1' && s[1] >= '3' && s[1] <= '9' &&
           std::all_of(s.begin(), s.end(), isDigit);
}

bool isUserName(std::string_view s) {
    auto n = utf8Length(s);
    if (!n || *n < 2 || *n > 32) return false;
    if (std::any_of(s.begin(), s.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return false;
    return !std::all_of(s.begin(), s.end(), isDigit);
}

bool isPassword(std::string_view s) {
    auto n = utf8Length(s);
    return n && *n >= 6 && *n <= 64;
}

}  // namespace qimu

namespace qimu {

bool isPlainText(std::string_view s, bool multiline) {
    if (!utf8Length(s)) return false;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u == 0x7f || (u < 0x20 && !(multiline && (c == '\n' || c == '\r' || c == '\t'))))
            return false;
    }
    return true;
}

std::string trim(std::string_view s) {
    // Removed as its whole multibyte sequence, never byte by byte.
    constexpr std::string_view kIdeographicSpace = "\u3000";
    for (;;) {
        // The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
        // return.
        if (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r')))
            s.remove_prefix(1);
        else if (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r')))
            s.remove_suffix(1);
        else if (s.starts_with(kIdeographicSpace))
            s.remove_prefix(kIdeographicSpace.size());
        else if (s.ends_with(kIdeographicSpace))
            s.remove_suffix(kIdeographicSpace.size());
        else
            return std::string(s);
    }
}

}  // namespace qimu
