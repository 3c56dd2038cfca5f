#include "ui_scheme.h"

#include <map>
#include <string_view>

#include "core/app_config.h"
#include "core/ui_path.h"
#include "gobject_ptr.h"

namespace qimu::gtk {
namespace {}  // namespace

const char* mimeTypeFor(const std::string& path) {
    static const std::map<std::string, const char*, std::less<>> types = {
        {"html", "text/html"},        {"js", "text/javascript"},   {"css", "text/css"},
        {"json", "application/json"}, {"svg", "image/svg+xml"},    {"png", "image/png"},
        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},      {"gif", "image/gif"},
        {"webp", "image/webp"},       {"ico", "image/x-icon"},     {"woff", "font/woff"},
        {"woff2", "font/woff2"},      {"ttf", "font/ttf"},         {"otf", "font/otf"},
        {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},        {"ogg", "audio/ogg"},
        {"txt", "text/plain"},        {"map", "application/json"},
    };
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return "application/octet-stream";
    const auto it = types.find(std::string_view(path).substr(dot + 1));
    return it == types.end() ? "application/octet-stream" : it->second;
}

void UiScheme::registerOn(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, std::string(kScheme).c_str(), onRequest, this,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(kScheme).c_str());
}

GBytes* UiScheme::load(const std::string& relativePath, GError** error) const {
    if (!diskRoot_) {
        const std::string resource = "/app/qimu/ui/" + relativePath;
        return g_resources_lookup_data(resource.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error);
    }
    const std::string file = *diskRoot_ + "/" + relativePath;
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, error)) return nullptr;
    return g_bytes_new_take(contents, length);
}

void UiScheme::onRequest(WebKitURISchemeRequest* request, gpointer self) {
    const std::string uri = webkit_uri_scheme_request_get_uri(request);
    const char* uriPath = webkit_uri_scheme_request_get_path(request);
    const auto path = uiRelativePath(uriPath ? uriPath : "");
    ErrorOut error;
    GBytesPtr bytes;
    if (uri.starts_with(std::string(kOrigin) + "/") && path)
        bytes.reset(static_cast<UiScheme*>(self)->load(*path, error.out()));
    if (!bytes) {
        GErrorPtr notFound(
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "找不到页面文件：%s", uri.c_str()));
        webkit_uri_scheme_request_finish_error(request, notFound.get());
        return;
    }
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), g_bytes_get_size(bytes.get())));
    webkit_uri_scheme_response_set_content_type(response.get(), mimeTypeFor(*path));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace qimu::gtk
