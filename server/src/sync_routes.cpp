// /api/sync/doc: the account's one synced document, replaced whole by every PUT.
#include "document.h"
#include "http.h"
#include "routes.h"

namespace qimu {

namespace {

void getDoc(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto a = authenticate(ctx, req, res);
    if (!a) return;
    auto doc = ctx.db.document(a->uid);
    // The stored text is already JSON: splice it in rather than parse and print it again.
    std::string body = "{\"ok\":true,\"updatedAt\":" + std::to_string(doc ? doc->updatedAt : 0) +
                       ",\"data\":" + (doc ? doc->data : "null") + "}";
    res.set_content(std::move(body), "application/json; charset=utf-8");
}

void putDoc(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto a = authenticate(ctx, req, res);
    if (!a) return;
    DocumentError error;
    auto data = documentData(req.body, error);
    if (error == DocumentError::BadJson) return refuse(res, 400, "BAD_REQUEST", "请求格式不正确");
    if (!data) return refuse(res, 400, "BAD_DOCUMENT", "同步数据格式不正确");
    std::int64_t stamp = ctx.db.putDocument(a->uid, *data, nowMs());
    reply(res, {{"ok", true}, {"updatedAt", stamp}});
}

}  // namespace

void addSyncRoutes(httplib::Server& server, Context& ctx) {
    server.Get("/api/sync/doc",
               [&](const httplib::Request& req, httplib::Response& res) { getDoc(ctx, req, res); });
    server.Put("/api/sync/doc",
               [&](const httplib::Request& req, httplib::Response& res) { putDoc(ctx, req, res); });
}

}  // namespace qimu
