// /api/catalog/*: content that the operator may change. Built-in defaults, replaced section by
// section by DATA/catalog.json. Open to signed-out users: the login dialog shows the brand and
// the appearance settings offer the fonts before any sign-in.
#include <regex>

#include "holidays.h"
#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

// The newest build for the asking platform, or `latest` null when none is published.
void version(Context& ctx, Call& c) {
    const std::string& platform = c.req.get_param_value("platform");
    static const std::regex kPlatform("[a-z0-9_-]{1,32}");
    if (!std::regex_match(platform, kPlatform))
        return refuse(c.res, 400, "INVALID_PLATFORM", "平台名称不正确");
    json platforms = ctx.catalog.section("version").value("platforms", json::object());
    json entry = platforms.is_object() ? platforms.value(platform, json()) : json();
    // The operator writes this by hand too: fields of another type count as absent.
    auto field = [&](const char* key, json fallback) {
        auto it = entry.is_object() ? entry.find(key) : entry.end();
        bool fits = entry.is_object() && it != entry.end() && it->type() == fallback.type();
        return fits ? *it : fallback;
    };
    json version = field("version", "");
    if (version == "")
        return reply(c.res, {{"ok", true}, {"platform", platform}, {"latest", nullptr}});
    json latest = {{"version", version}};
    for (const char* key : {"build", "notes"})
        if (json v = field(key, ""); v != "") latest[key] = v;
    reply(c.res, {{"ok", true},
                  {"platform", platform},
                  {"latest", latest},
                  {"downloadUrl", field("downloadUrl", "")},
                  {"forceUpdate", field("forceUpdate", false)}});
}

}  // namespace

void addCatalogRoutes(httplib::Server& server, Context& ctx) {
    // Each of these is answered as its section's fields plus ok.
    for (const char* section : {"branding", "fonts", "support", "legal", "membership",
                                "points-config", "invite", "checkin-icons", "grade-levels"}) {
        server.Get(std::string("/api/catalog/") + section,
                   endpoint(ctx, {}, [&ctx, section](Call& c) {
                       json body = ctx.catalog.section(section);
                       body["ok"] = true;
                       reply(c.res, body);
                   }));
    }
    server.Get("/api/catalog/version", endpoint(ctx, {}, version));
    server.Get("/api/catalog/holidays", endpoint(ctx, {}, [&ctx](Call& c) {
                   json body = servedHolidays(ctx.catalog.section("holidays"));
                   body["ok"] = true;
                   reply(c.res, body);
               }));
}

}  // namespace qimu
