// Numbers and codes derived from a user id the same way on every client, and the masked phone
// number shown to other people.
#pragma once

#include <string>
#include <string_view>

namespace qimu {

// "QIMU-" and eight characters of kInviteAlphabet, from two FNV-1a hashes of the id.
std::string inviteCodeFor(std::string_view uid);
// The eight-digit account number people read out (10000000 to 99999999).
std::string numericShortId(std::string_view uid);
// "QIMU-" followed by eight characters of the alphabet.
bool isInviteCode(std::string_view code);
// "138****1234"; text shorter than 8 characters as it is.
std::string maskPhone(std::string_view phone);

// Digits 2 to 9 and the capital letters without I, L and O: a code can be read out aloud.
inline constexpr std::string_view kInviteAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

}  // namespace qimu
