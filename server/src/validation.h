// Rules for what users type: phone numbers, account names and passwords.
#pragma once

#include <string_view>

namespace qimu {

// Eleven digits, "1" first and 3 to 9 second: a mainland mobile number.
bool isPhone(std::string_view s);
// 2 to 32 characters of valid UTF-8, no spaces or control characters, not only digits (so that
// a name can never be mistaken for a phone number at sign-in).
bool isUserName(std::string_view s);
// 6 to 64 characters of valid UTF-8.
bool isPassword(std::string_view s);

}  // namespace qimu
