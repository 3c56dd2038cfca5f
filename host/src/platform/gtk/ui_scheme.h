#pragma once

// Serves the application's pages under qimu://app/ from the files compiled into the executable,
// or, for development, from a folder on disk.

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace qimu::gtk {

class UiScheme {
  public:
    explicit UiScheme(std::optional<std::string> diskRoot) : diskRoot_(std::move(diskRoot)) {}
    // Registers the scheme as secure and CORS-enabled so pages can fetch() the sync server.
    void registerOn(WebKitWebContext* context);

  private:
    static void onRequest(WebKitURISchemeRequest* request, gpointer self);
    GBytes* load(const std::string& relativePath, GError** error) const;

    std::optional<std::string> diskRoot_;
};

// The MIME type by file extension, for the files a web UI consists of.
const char* mimeTypeFor(const std::string& path);

}  // namespace qimu::gtk
