// /api/catalog/quote and /api/catalog/quote/random: the sentence of the day, the same for
// everyone on a day of the server's time zone, and random sentences under a quota per device.
#include <regex>

#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

json quoteJson(const Quote& q) {
    return {{"text", q.text}, {"author", q.author}, {"origin", q.origin}, {"image", q.image}};
}

void quoteOfTheDay(Context& ctx, Call& c) {
    LocalDay day = localDay(nowMs());
    auto q = ctx.db.quotes.ofTheDay(day.text, day.number);
    if (!q) return refuse(c.res, 200, "NO_QUOTE", "今天还没有句子");
    reply(c.res,
          {{"ok", true}, {"date", day.text}, {"source", q->source}, {"quote", quoteJson(*q)}});
}

void randomQuote(Context& ctx, Call& c) {
    const std::string& device = c.req.get_header_value("X-Device-Id");
    if (device.empty()) return refuse(c.res, 400, "DEVICE_ID_REQUIRED", "缺少设备标识");
    // What the app makes ("qmd-" and base-36 digits), with room for other clients' forms.
    static const std::regex kDevice("[A-Za-z0-9._:-]{1,64}");
    if (!std::regex_match(device, kDevice))
        return refuse(c.res, 400, "DEVICE_ID_INVALID", "设备标识格式不正确");

    int limit = ctx.limits.quoteDrawsPerDevice;
    auto draw = ctx.db.quotes.draw(device, localDay(nowMs()).text, limit);
    json quota = {{"limit", limit}, {"used", draw.used}, {"remaining", limit - draw.used}};
    if (draw.limited) {
        json body = {{"ok", false},
                     {"limited", true},
                     {"error", "QUOTE_LIMITED"},
                     {"message", "今日在线换句已用完（每天 " + std::to_string(limit) + " 次）"}};
        body.update(quota);
        return reply(c.res, body);
    }
    if (!draw.quote) return refuse(c.res, 200, "NO_QUOTE", "还没有可换的句子");
    json quote = quoteJson(*draw.quote);
    quote["source"] = draw.quote->source;
    quote["imageSource"] = draw.quote->image.empty() ? "none" : "quote";
    json body = {{"ok", true}, {"limited", false}, {"quote", quote}};
    body.update(quota);
    reply(c.res, body);
}

}  // namespace

void addQuoteRoutes(httplib::Server& server, Context& ctx) {
    server.Get("/api/catalog/quote", endpoint(ctx, {}, quoteOfTheDay));
    server.Post("/api/catalog/quote/random",
                endpoint(ctx, {Access::Identity, kSmallBody}, randomQuote));
}

}  // namespace qimu
