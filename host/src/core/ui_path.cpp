#include "ui_path.h"

namespace qimu {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

std::optional<std::string> uiRelativePath(std::string_view uriPath) {
    while (uriPath.starts_with('/')) uriPath.remove_prefix(1);
    if (uriPath.empty()) return "index.html";
    auto path = percentDecode(uriPath);
    if (!path || path->find('\0') != std::string::npos || path->find('\\') != std::string::npos)
        return std::nullopt;
    for (size_t start = 0;;) {
        const size_t slash = path->find('/', start);
        const std::string_view segment = std::string_view(*path).substr(
            start, slash == std::string::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return path;
}

}  // namespace qimu
