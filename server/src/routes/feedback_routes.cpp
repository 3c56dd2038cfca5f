// /api/feedback/submit: stores one piece of feedback with the account and time.
#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

void submit(Context& ctx, Call& c) {
    auto kind = textField(c.body, "kind", {"反馈类型", 16}, c.res);
    if (!kind) return;
    if (*kind != "feature" && *kind != "bug" && *kind != "other")
        return refuse(c.res, 400, "INVALID_KIND", "反馈类型只能是 feature、bug 或 other");
    auto text = textField(c.body, "text", {"问题描述", 2000, true, true}, c.res);
    if (!text) return;
    auto contact = textField(c.body, "contact", {"联系方式", 200, false}, c.res);
    if (!contact) return;
    std::int64_t id = ctx.db.feedback.add({0, c.account.uid, *kind, *text, *contact, nowMs()});
    reply(c.res, {{"ok", true}, {"id", id}});
}

}  // namespace

void addFeedbackRoutes(httplib::Server& server, Context& ctx) {
    // 2000 characters of Chinese text are 6000 bytes, and JSON escapes may triple that.
    constexpr size_t kFeedbackBody = 32 * 1024;
    server.Post("/api/feedback/submit", endpoint(ctx, {Access::Identity, kFeedbackBody}, submit));
}

}  // namespace qimu
