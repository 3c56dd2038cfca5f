// Reading the body of PUT /sync/doc: validated in full, its `data` object kept as compact JSON.
#pragma once

#include <optional>
#include <string>

namespace qimu {

enum class DocumentError { None, BadJson, NotAnObject };

// The `data` member of a request body `{"updatedAt": ..., "data": {...}}` as compact JSON text.
// Nothing when the body is not valid JSON (UTF-8 included) or `data` is not an object.
std::optional<std::string> documentData(const std::string& body, DocumentError& error);

}  // namespace qimu
