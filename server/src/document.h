// Reading the body of PUT /sync/doc: validated in full, its `data` object kept as compact JSON.
#pragma once

#include <optional>
#include <string>

#include "db/documents.h"

namespace qimu {

enum class DocumentError { None, BadJson, NotAnObject };

struct DocumentBody {
    std::string data;  // the `data` object as compact JSON text
    // The account's display name and avatar from `data.mine`; nothing when the document has no
    // `mine` field (then the stored ones stay).
    std::optional<DisplayFields> display;
};

// The body `{"updatedAt": ..., "data": {...}}`. Nothing when it is not valid JSON (UTF-8
// included) or `data` is not an object.
std::optional<DocumentBody> documentBody(const std::string& body, DocumentError& error);

}  // namespace qimu
