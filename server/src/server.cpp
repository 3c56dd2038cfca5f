#include "server.h"

#include <cstdio>

#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

// The application's own pages.
constexpr const char* kAppOrigin = "qimu://app";

// The largest body a request may bring, by where it goes; each endpoint checks its own
// (smaller) limit again once the body is read.
size_t bodyLimit(const Limits& limits, const httplib::Request& req) {
    if (req.path == "/api/sync/doc") return limits.documentBytes;
    if (req.path.starts_with("/api/upload/")) return limits.imageBytes;
    return kFormBody;
}

bool originAllowed(const std::string& origin, const std::vector<std::string>& allowed) {
    if (origin == kAppOrigin) return true;
    for (const std::string& a : allowed) {
        if (a == origin) return true;
        // "http://127.0.0.1:*": that host on any port.
        if (a.ends_with(":*")) {
            std::string_view host(a.data(), a.size() - 1);
            if (origin.size() > host.size() && origin.starts_with(host) &&
                origin.find_first_not_of("0123456789", host.size()) == std::string::npos)
                return true;
        }
    }
    return false;
}

// Answers the library's own refusals (unknown path, body too large, ...) in our JSON form.
httplib::Server::Handler jsonErrors(const Limits& limits) {
    std::string tooLarge =
        "请求内容太大（上限 " + std::to_string(limits.documentBytes / (1024 * 1024)) + " MB）";
    return [tooLarge](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        // The connection's guards stopped reading this request.
        if (int cut = cutStatus()) {
            res.set_header("Connection", "close");
            if (cut == 408) return refuse(res, 408, "REQUEST_TIMEOUT", "请求超时，请重试");
            if (cut == 431) return refuse(res, 431, "HEADERS_TOO_LARGE", "请求头太大");
            res.status = 413;
        }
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

std::unique_ptr<GuardedServer> makeServer(Context& ctx, const ServeSettings& settings) {
    const Limits& limits = ctx.limits;
    auto made = std::make_unique<GuardedServer>(
        settings.connections,
        [&limits](const httplib::Request& req) { return bodyLimit(limits, req); });
    GuardedServer& server = *made;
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

    // Pages of the application's own scheme call the server with fetch, and so may pages of
    // origins the operator lists. No cookies are used (the token travels in a header).
    server.setCommonHeaders([origins = settings.corsOrigins](const httplib::Request& req,
                                                             httplib::Response& res) {
        const std::string& origin = req.get_header_value("Origin");
        res.set_header("Vary", "Origin");
        if (origin.empty() || !originAllowed(origin, origins)) return;
        res.set_header("Access-Control-Allow-Origin", origin);
        res.set_header("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
        res.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, X-Device-Id");
        res.set_header("Access-Control-Max-Age", "600");
    });
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    server.set_error_handler(jsonErrors(ctx.limits));
    server.set_exception_handler(
        [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
            try {
                std::rethrow_exception(ep);
            } catch (const sql::ConnectionLost& e) {
                std::fprintf(stderr, "[db] %s %s failed, the database is unreachable: %s\n",
                             req.method.c_str(), req.path.c_str(), e.what());
                res.set_header("Retry-After", "5");
                return refuse(res, 503, "DATABASE_UNAVAILABLE", "服务暂时不可用，请稍后再试");
            } catch (const sql::Conflict& e) {
                std::fprintf(stderr, "[db] %s %s kept colliding with other writes: %s\n",
                             req.method.c_str(), req.path.c_str(), e.what());
                res.set_header("Retry-After", "1");
                return refuse(res, 503, "BUSY", "服务繁忙，请稍后再试");
            } catch (const HashersBusy&) {
                // Many sign-ins at once: the client may try again shortly.
                res.set_header("Retry-After", "10");
                return refuse(res, 503, "BUSY", "登录的人太多，请 10 秒后再试");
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
    return made;
}

}  // namespace qimu
