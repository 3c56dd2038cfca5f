// /api/catalog/*: content that the operator may change. Built-in defaults, replaced section by
// section by DATA/catalog.json.
#include "http.h"
#include "routes.h"

namespace qimu {

void addCatalogRoutes(httplib::Server& server, Context& ctx) {
    // Each section is answered as its fields plus ok. Open to signed-out users: the login dialog
    // shows the brand and the appearance settings offer the fonts before any sign-in.
    for (const char* section : {"branding", "fonts"}) {
        server.Get(std::string("/api/catalog/") + section,
                   [&ctx, section](const httplib::Request&, httplib::Response& res) {
                       json body = ctx.catalog.value(section, json::object());
                       body["ok"] = true;
                       reply(res, body);
                   });
    }
}

}  // namespace qimu
