// /api/notify/list: the official notices the operator published, newest first.
#include "http.h"
#include "routes/routes.h"

namespace qimu {

void addNoticeRoutes(httplib::Server& server, Context& ctx) {
    constexpr int kShown = 100;
    server.Get("/api/notify/list", endpoint(ctx, {}, [&ctx](Call& c) {
                   json items = json::array();
                   for (const Notice& n : ctx.db.notices.list(kShown, false))
                       items.push_back({{"id", n.id},
                                        {"type", n.type},
                                        {"title", n.title},
                                        {"summary", n.summary},
                                        {"content", n.content},
                                        {"timestamp", n.publishedAt},
                                        {"route", n.route}});
                   reply(c.res, {{"ok", true}, {"items", std::move(items)}});
               }));
}

}  // namespace qimu
