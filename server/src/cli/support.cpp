/*
 * Small helpers that turn operator input into values: error messages, whole numbers and file or
 * standard-input contents. complain returns its status, so a command can write `return
 * complain(...)`.
 */
#include "cli/support.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace qimu {

int complain(const std::string& command, const std::string& message, int status) {
    std::fprintf(stderr, "qimu-server %s: %s\n", command.c_str(), message.c_str());
    return status;
}

std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::int64_t n = 0;
    // from_chars accepts a leading '-' but no '+' or spaces; out-of-range values set an error
    // code.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // The whole text must be consumed: "12x" stops at 'x' and gives nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::string> readInput(const std::string& path) {
    if (path == "-")
        return std::string(std::istreambuf_iterator<char>(std::cin),
                           std::istreambuf_iterator<char>());
    // Binary mode keeps the bytes unchanged; CRLF line ends reach the callers.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qimu
