// /api/catalog/*: content that the operator may change. Built-in defaults, replaced section by
// section by DATA/catalog.json.
#include "http.h"
#include "routes.h"

namespace qimu {

void addCatalogRoutes(httplib::Server& server, Context& ctx) {
    // Open to signed-out users: the login dialog shows the brand before any sign-in.
    server.Get("/api/catalog/branding", [&](const httplib::Request&, httplib::Response& res) {
        json body = ctx.catalog.value("branding", json::object());
        body["ok"] = true;
        reply(res, body);
    });
}

}  // namespace qimu
