// /api/points/* and /api/member/me: the account's points, their history, and the exchange of
// points for membership days.
#include <algorithm>
#include <charconv>

#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

json memberJson(const Membership& m) {
    return {{"tier", m.tier},
            {"expiresAt", m.expiresAt},
            {"active", m.active},
            {"lifetime", m.lifetime},
            {"daysLeft", m.daysLeft}};
}

void logs(Context& ctx, Call& c) {
    constexpr int kDefault = 50, kMax = 200;
    int limit = kDefault;
    if (c.req.has_param("limit")) {
        const std::string& text = c.req.get_param_value("limit");
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), limit);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            return refuse(c.res, 400, "INVALID_NUMBER", "limit 需为整数");
        if (limit <= 0) limit = kDefault;
        limit = std::min(limit, kMax);
    }
    json out = json::array();
    for (const PointLog& l : ctx.db.wallets.logs(c.account.uid, limit))
        out.push_back({{"at", l.at},
                       {"delta", l.delta},
                       {"balance", l.balance},
                       {"action", l.action},
                       {"reason", l.reason}});
    reply(c.res, {{"ok", true}, {"logs", out}});
}

void redeem(Context& ctx, Call& c) {
    auto days = integerField(c.body, "days", 1, 365, "请输入 1-365 之间的整数", c.res);
    if (!days) return;
    PointsConfig config = pointsConfig(ctx.catalog.section("points-config"));
    if (!config.exchangeOpen()) return refuse(c.res, 200, "EXCHANGE_CLOSED", "积分兑换暂未开放");
    auto r =
        ctx.db.wallets.redeem(c.account.uid, static_cast<int>(*days), config.exchangeRate, nowMs());
    switch (r.outcome) {
        case RedeemOutcome::Lifetime:
            return refuse(c.res, 200, "ALREADY_LIFETIME", "你已是终身会员，无需兑换");
        case RedeemOutcome::NotEnoughPoints:
            return refuse(c.res, 200, "INSUFFICIENT_POINTS",
                          "积分不足：兑换 " + std::to_string(*days) + " 天需 " +
                              std::to_string(r.cost) + " 积分，当前 " +
                              std::to_string(r.wallet.points) + " 分");
        case RedeemOutcome::Done:
            break;
    }
    reply(c.res, {{"ok", true},
                  {"days", *days},
                  {"cost", r.cost},
                  {"points", r.wallet.points},
                  {"member", memberJson(r.wallet.member)}});
}

}  // namespace

void addPointsRoutes(httplib::Server& server, Context& ctx) {
    const EndpointRules identity{Access::Identity};
    server.Get("/api/points/me", endpoint(ctx, identity, [&ctx](Call& c) {
                   reply(c.res, {{"ok", true},
                                 {"points", ctx.db.wallets.get(c.account.uid, nowMs()).points}});
               }));
    server.Get("/api/points/logs", endpoint(ctx, identity, logs));
    server.Post("/api/points/redeem", endpoint(ctx, {Access::Identity, kSmallBody}, redeem));
    server.Get(
        "/api/member/me", endpoint(ctx, identity, [&ctx](Call& c) {
            Wallet w = ctx.db.wallets.get(c.account.uid, nowMs());
            reply(c.res, {{"ok", true}, {"member", memberJson(w.member)}, {"points", w.points}});
        }));
}

}  // namespace qimu
