#include "document.h"

#include <simdjson.h>

#include <algorithm>
#include <cctype>

#include "validation.h"

namespace qimu {

namespace {

constexpr size_t kNicknameChars = 64;
constexpr size_t kAvatarBytes = 200;

// The first `max` code points of valid UTF-8 text.
std::string cut(std::string_view s, size_t max) {
    size_t i = 0;
    for (size_t n = 0; i < s.size() && n < max; ++n) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) >> 6) == 2) ++i;
    }
    return std::string(s.substr(0, i));
}

// Only a picture of this server: friends' clients load it, and an outside address would let an
// account make them call anywhere.
bool isOwnUploadPath(std::string_view p) {
    if (!p.starts_with("/uploads/") || p.size() > kAvatarBytes) return false;
    for (char c : p)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("/._?=-").find(c) == std::string_view::npos)
            return false;
    return true;
}

bool isWriteId(std::string_view id) {
    constexpr size_t kMaxChars = 64;
    if (id.empty() || id.size() > kMaxChars) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

// Reads the optional write terms; false when one is present but malformed.
bool readTerms(simdjson::dom::element root, WriteTerms& terms) {
    simdjson::dom::element base;
    if (root["baseUpdatedAt"].get(base) == simdjson::SUCCESS && !base.is_null()) {
        std::int64_t stamp = 0;
        if (base.get(stamp) != simdjson::SUCCESS || stamp < 0) return false;
        terms.baseUpdatedAt = stamp;
    }
    simdjson::dom::element id;
    if (root["writeId"].get(id) == simdjson::SUCCESS && !id.is_null()) {
        std::string_view text;
        if (id.get(text) != simdjson::SUCCESS || !isWriteId(text)) return false;
        terms.writeId = std::string(text);
    }
    return true;
}

std::string stringAt(simdjson::dom::object mine, const char* key) {
    std::string_view v;
    return mine[key].get(v) == simdjson::SUCCESS ? std::string(v) : std::string();
}

}  // namespace

std::optional<DocumentBody> documentBody(const std::string& body, DocumentError& error) {
    // Documents are about a megabyte and arrive often: simdjson validates and re-serialises
    // one in about 2 ms where a tree of nlohmann::json objects takes ten times as long.
    // A parser is kept per thread, but not once a rare large document has grown it.
    constexpr size_t kKeepCapacity = 4 * 1024 * 1024;
    thread_local simdjson::dom::parser parser;
    struct Trim {
        ~Trim() {
            if (parser.capacity() > kKeepCapacity) parser = simdjson::dom::parser{};
        }
    } shrink;

    simdjson::dom::element root;
    if (parser.parse(body).get(root) != simdjson::SUCCESS) {
        error = DocumentError::BadJson;
        return std::nullopt;
    }
    simdjson::dom::object data;
    if (root["data"].get(data) != simdjson::SUCCESS) {
        error = DocumentError::NotAnObject;
        return std::nullopt;
    }
    WriteTerms terms;
    if (!readTerms(root, terms)) {
        error = DocumentError::BadTerms;
        return std::nullopt;
    }
    error = DocumentError::None;
    DocumentBody out{simdjson::minify(data), std::nullopt, std::move(terms)};
    simdjson::dom::element mine;
    if (data["mine"].get(mine) == simdjson::SUCCESS) {
        DisplayFields display;
        simdjson::dom::object fields;
        if (mine.get(fields) == simdjson::SUCCESS) {
            display.nickname = cut(trim(stringAt(fields, "nickname")), kNicknameChars);
            std::string avatar = stringAt(fields, "avatar");
            if (isOwnUploadPath(avatar)) display.avatar = avatar;
        }
        out.display = std::move(display);
    }
    return out;
}

}  // namespace qimu
