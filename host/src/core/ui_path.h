#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qimu {

// Maps the path of a qimu://app/ address to a file under ui/: "/core/app.js" -> "core/app.js",
// "/" -> "index.html". Percent escapes are decoded first; anything that could leave the folder
// ("..", ".", empty segments, backslashes, NUL) maps to nothing.
std::optional<std::string> uiRelativePath(std::string_view uriPath);

}  // namespace qimu
