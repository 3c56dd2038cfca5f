#include "core/ui_path.h"

#include <gtest/gtest.h>

namespace qimu {
namespace {

TEST(UiPath, MapsAddressesToFilesUnderUi) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "index.html"},
        {"", "index.html"},
        {"/index.html", "index.html"},
        {"/core/app.js", "core/app.js"},
        {"/assets/images/%E6%A0%96.png", "assets/images/栖.png"},
        {"/a%20b.css", "a b.css"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(uiRelativePath(in), out) << in;
}

TEST(UiPath, RefusesAnythingThatCouldLeaveTheFolder) {
    for (const char* in :
         {"/../etc/passwd", "/core/../../x", "/%2e%2e/x", "/core/%2E%2E/%2E%2E/x", "/./index.html",
          "/core//app.js", "/core/", "/a%5cb", "/a\\b", "/a%00b", "/a%zz", "/a%2"}) {
        EXPECT_EQ(uiRelativePath(in), std::nullopt) << in;
    }
}

}  // namespace
}  // namespace qimu
