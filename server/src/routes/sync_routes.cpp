// /api/sync/doc: the account's one synced document, replaced whole by every PUT. A PUT may be
// conditional (it names the stamp it merged against and is refused with 409 once another write
// landed) and may carry an id that later GETs answer with, so that a client whose answer was
// lost knows its write was stored.
#include "document.h"
#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

void getDoc(Context& ctx, Call& c) {
    auto doc = ctx.db.documents.get(c.account.uid);
    // The stored text is already JSON: splice it in rather than parse and print it again.
    // Write ids hold only letters, digits, '-', '_' and '.': they need no escaping.
    std::string ids;
    if (doc)
        for (const auto& id : doc->writeIds) ids += (ids.empty() ? "\"" : ",\"") + id + "\"";
    std::string body = "{\"ok\":true,\"updatedAt\":" + std::to_string(doc ? doc->updatedAt : 0);
    if (doc && !doc->writeId.empty()) body += ",\"writeId\":\"" + doc->writeId + "\"";
    body += ",\"writeIds\":[" + ids + "],\"data\":" + (doc ? doc->data : "null") + "}";
    c.res.set_content(std::move(body), "application/json; charset=utf-8");
}

void putDoc(Context& ctx, Call& c) {
    DocumentError error;
    auto doc = documentBody(c.req.body, error);
    if (error == DocumentError::BadJson) return refuse(c.res, 400, "BAD_REQUEST", "请求格式不正确");
    if (error == DocumentError::BadTerms)
        return refuse(c.res, 400, "BAD_REQUEST", "写入条件格式不正确");
    if (!doc) return refuse(c.res, 400, "BAD_DOCUMENT", "同步数据格式不正确");
    auto put = ctx.db.documents.put(c.account.uid, doc->data, doc->display, doc->terms, nowMs());
    if (!put.stored)
        return reply(c.res,
                     {{"ok", false},
                      {"error", "CONFLICT"},
                      {"message", "云端数据已被其他设备更新"},
                      {"updatedAt", put.updatedAt}},
                     409);
    json answer = {{"ok", true}, {"updatedAt", put.updatedAt}};
    if (!doc->terms.writeId.empty()) answer["writeId"] = doc->terms.writeId;
    reply(c.res, answer);
}

}  // namespace

void addSyncRoutes(httplib::Server& server, Context& ctx) {
    // The document body (up to the server's request limit) is read by simdjson, not the
    // endpoint's JSON reader.
    server.Get("/api/sync/doc", endpoint(ctx, {Access::Identity}, getDoc));
    server.Put("/api/sync/doc", endpoint(ctx, {Access::Identity}, putDoc));
}

}  // namespace qimu
