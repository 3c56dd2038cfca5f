// Rules for what users type: phone numbers, account names and passwords.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qimu {

// Eleven digits, "1" first and 3 to 9 second: a mainland mobile number.
bool isPhone(std::string_view s);
// 2 to 32 characters of valid UTF-8, no spaces or control characters, not only digits (so that
// a name can never be mistaken for a phone number at sign-in).
bool isUserName(std::string_view s);
// 6 to 64 characters of valid UTF-8.
bool isPassword(std::string_view s);

// Number of code points of valid UTF-8 text; nothing when the text is not valid UTF-8.
std::optional<size_t> utf8Length(std::string_view s);
// Valid UTF-8 without control characters (NUL included); `multiline` allows line breaks and
// tabs.
bool isPlainText(std::string_view s, bool multiline = false);
// Without leading and trailing white space (ASCII and the ideographic space).
std::string trim(std::string_view s);

}  // namespace qimu
