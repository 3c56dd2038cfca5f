#include "document.h"

#include <simdjson.h>

namespace qimu {

std::optional<std::string> documentData(const std::string& body, DocumentError& error) {
    // Documents are about a megabyte and arrive often: simdjson validates and re-serialises
    // one in about 2 ms where a tree of nlohmann::json objects takes ten times as long.
    // A parser is kept per thread, but not once a rare large document has grown it.
    constexpr size_t kKeepCapacity = 4 * 1024 * 1024;
    thread_local simdjson::dom::parser parser;
    struct Trim {
        ~Trim() {
            if (parser.capacity() > kKeepCapacity) parser = simdjson::dom::parser{};
        }
    } trim;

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
    error = DocumentError::None;
    return simdjson::minify(data);
}

}  // namespace qimu
