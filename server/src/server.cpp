#include "server.h"

#include <cstdio>

#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

// Every connection holds a worker while it is kept alive; enough for many clients at once.
constexpr size_t kWorkers = 64;

// Answers the library's own refusals (unknown path, body too large, ...) in our JSON form.
httplib::Server::Handler jsonErrors(const Limits& limits) {
    std::string tooLarge =
        "请求内容太大（上限 " + std::to_string(limits.documentBytes / (1024 * 1024)) + " MB）";
    return [tooLarge](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        switch (res.status) {
            case 404:
                return refuse(res, 404, "NOT_FOUND", "接口不存在");
            case 413:
                return refuse(res, 413, "PAYLOAD_TOO_LARGE", tooLarge);
            case 400:
                return refuse(res, 400, "BAD_REQUEST", "请求格式不正确");
            default:
                return refuse(res, res.status, "HTTP_ERROR", "请求失败");
        }
    };
}

}  // namespace

void configureServer(httplib::Server& server, Context& ctx) {
    // The library owns and deletes the queue it gets from this factory.
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    server.set_payload_max_length(ctx.limits.documentBytes);
    server.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this the body waits for a delayed ACK.
    server.set_tcp_nodelay(true);
    // The library's default also sets SO_REUSEPORT, which lets a second server start on a port
    // already in use and silently take half of its connections. Address reuse alone only
    // allows a quick restart.
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    // The application calls from its own scheme and from plain-browser previews, so any
    // origin may call. No cookies are used (the token travels in a header), so this grants
    // nothing a caller does not already hold.
    server.set_default_headers({
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
        {"Access-Control-Allow-Headers", "Authorization, Content-Type, X-Device-Id"},
        {"Access-Control-Max-Age", "600"},
    });
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    server.set_error_handler(jsonErrors(ctx.limits));
    server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            try {
                std::rethrow_exception(ep);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "error: %s %s: %s\n", req.method.c_str(), req.path.c_str(),
                             e.what());
            } catch (...) {
                std::fprintf(stderr, "error: %s %s\n", req.method.c_str(), req.path.c_str());
            }
            refuse(res, 500, "INTERNAL", "服务端出错了，请稍后再试");
        });
    // Method, path (no query) and status only: bodies and headers carry codes and tokens.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });

    addAuthRoutes(server, ctx);
    addSyncRoutes(server, ctx);
    addUploadRoutes(server, ctx);
    addCatalogRoutes(server, ctx);
    addPointsRoutes(server, ctx);
    addQuoteRoutes(server, ctx);
    addInviteRoutes(server, ctx);
    addNoticeRoutes(server, ctx);
    addFeedbackRoutes(server, ctx);
}

}  // namespace qimu
