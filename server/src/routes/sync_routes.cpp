// /api/sync/doc: the account's one synced document, replaced whole by every PUT.
#include "document.h"
#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

void getDoc(Context& ctx, Call& c) {
    auto doc = ctx.db.documents.get(c.account.uid);
    // The stored text is already JSON: splice it in rather than parse and print it again.
    std::string body = "{\"ok\":true,\"updatedAt\":" + std::to_string(doc ? doc->updatedAt : 0) +
                       ",\"data\":" + (doc ? doc->data : "null") + "}";
    c.res.set_content(std::move(body), "application/json; charset=utf-8");
}

void putDoc(Context& ctx, Call& c) {
    DocumentError error;
    auto doc = documentBody(c.req.body, error);
    if (error == DocumentError::BadJson) return refuse(c.res, 400, "BAD_REQUEST", "请求格式不正确");
    if (!doc) return refuse(c.res, 400, "BAD_DOCUMENT", "同步数据格式不正确");
    std::int64_t stamp = ctx.db.documents.put(c.account.uid, doc->data, doc->display, nowMs());
    reply(c.res, {{"ok", true}, {"updatedAt", stamp}});
}

}  // namespace

void addSyncRoutes(httplib::Server& server, Context& ctx) {
    // The document body (up to the server's request limit) is read by simdjson, not the
    // endpoint's JSON reader.
    server.Get("/api/sync/doc", endpoint(ctx, {Access::Identity}, getDoc));
    server.Put("/api/sync/doc", endpoint(ctx, {Access::Identity}, putDoc));
}

}  // namespace qimu
