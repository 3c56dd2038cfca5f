// Reading the body of PUT /sync/doc: validated in full, its `data` object kept as compact JSON.
#pragma once

#include <optional>
#include <string>

#include "db/documents.h"

namespace qimu {

enum class DocumentError { None, BadJson, NotAnObject, BadTerms };

struct DocumentBody {
    std::string data;  // the `data` object as compact JSON text
    // The account's display name and avatar from `data.mine`; nothing when the document has no
    // `mine` field (then the stored ones stay).
    std::optional<DisplayFields> display;
    WriteTerms terms;  // `baseUpdatedAt` and `writeId`, both optional
};

// The body `{"updatedAt": ..., "data": {...}, "baseUpdatedAt": n, "writeId": "..."}`. Nothing
// when it is not valid JSON (UTF-8 included), `data` is not an object, `baseUpdatedAt` is not a
// whole number or `writeId` is not 1 to 64 letters, digits, '-', '_' or '.'.
std::optional<DocumentBody> documentBody(const std::string& body, DocumentError& error);

}  // namespace qimu
