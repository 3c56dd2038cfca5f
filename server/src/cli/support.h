// Small helpers shared by the operator commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qimu {

// Prints "qimu-server NAME: message" on stderr and answers `status`.
int complain(const std::string& command, const std::string& message, int status = 1);

// A whole decimal number, optionally negative; nothing for anything else.
std::optional<std::int64_t> wholeNumber(const std::string& text);

// The whole content of a file, or of standard input for "-".
std::optional<std::string> readInput(const std::string& path);

}  // namespace qimu
