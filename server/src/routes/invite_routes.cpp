// /api/invite/*: invite codes, finding people, mutual friendship and private remarks.
#include <algorithm>
#include <cctype>

#include "codes.h"
#include "http.h"
#include "routes/routes.h"
#include "validation.h"

namespace qimu {

namespace {

// Masked display fields only: never the phone number itself.
json ownerJson(const std::optional<Account>& a) {
    if (!a) return nullptr;
    return {{"uid", a->uid},
            {"nickname", a->nickname},
            {"username", orNull(a->username)},
            {"phoneMasked", a->phone ? maskPhone(*a->phone) : ""}};
}

json friendJson(const Friend& f) {
    std::string name = !f.nickname.empty() ? f.nickname : f.username ? *f.username : f.phoneMasked;
    return {{"uid", f.uid},
            {"remark", f.remark},
            {"nickname", f.nickname},
            {"username", orNull(f.username)},
            {"name", name},
            {"phoneMasked", f.phoneMasked},
            {"shortId", f.shortId},
            {"avatar", f.avatar},
            {"at", f.at},
            {"days", f.days}};
}

// Finding people is limited per account and per address, so that nobody can walk through
// phone numbers, account numbers or codes to learn who uses the service.
bool allowLookup(Context& ctx, Call& c) {
    if (ctx.lookupsByAccount.allow(c.account.uid) && ctx.lookupsByAddress.allow(c.req.remote_addr))
        return true;
    refuse(c.res, 429, "TOO_MANY_LOOKUPS", "查找太频繁，请稍后再试");
    return false;
}

// Codes are read out and typed: upper case is the canonical form.
std::string canonicalCode(std::string code) {
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return code;
}

const TextRule kCodeRule{"邀请码", 200};

void claim(Context& ctx, Call& c) {
    auto code = textField(c.body, "code", kCodeRule, c.res);
    if (!code) return;
    if (!ctx.db.accounts.claimInviteCode(c.account.uid, canonicalCode(*code), nowMs()))
        return refuse(c.res, 200, "CODE_MISMATCH", "这个邀请码不属于当前账号");
    reply(c.res, {{"ok", true}, {"code", c.account.inviteCode}});
}

void friends(Context& ctx, Call& c) {
    json list = json::array();
    for (const Friend& f : ctx.db.friends.list(c.account.uid)) list.push_back(friendJson(f));
    std::size_t total = list.size();
    reply(c.res, {{"ok", true}, {"friends", std::move(list)}, {"total", total}});
}

void resolve(Context& ctx, Call& c) {
    bool byPhone = c.req.has_param("phone");
    if (byPhone == c.req.has_param("shortId"))
        return refuse(c.res, 400, "BAD_REQUEST", "请给出手机号或账号ID中的一个");
    if (!allowLookup(ctx, c)) return;
    auto value = queryField(c.req, byPhone ? "phone" : "shortId",
                            {byPhone ? "手机号" : "账号ID", 32}, c.res);
    if (!value) return;
    if (byPhone && !isPhone(*value))
        return refuse(c.res, 400, "INVALID_PHONE", "请输入正确的 11 位手机号");
    bool shortIdForm =
        value->size() == 8 && (*value)[0] != '0' &&
        std::all_of(value->begin(), value->end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (!byPhone && !shortIdForm)
        return refuse(c.res, 400, "INVALID_SHORT_ID", "账号ID是 8 位数字");
    auto owner = byPhone ? ctx.db.accounts.findSignedInByPhone(*value)
                         : ctx.db.accounts.findSignedInByShortId(*value);
    reply(c.res, {{"ok", true}, {"owner", ownerJson(owner)}});
}

// The account owning a well-formed code, or nothing.
std::optional<Account> codeOwner(Context& ctx, const std::string& code) {
    return isInviteCode(code) ? ctx.db.accounts.findByInviteCode(code) : std::nullopt;
}

void preview(Context& ctx, Call& c) {
    if (!allowLookup(ctx, c)) return;
    auto code = queryField(c.req, "code", kCodeRule, c.res);
    if (!code) return;
    reply(c.res, {{"ok", true}, {"owner", ownerJson(codeOwner(ctx, canonicalCode(*code)))}});
}

void bind(Context& ctx, Call& c) {
    auto code = textField(c.body, "code", kCodeRule, c.res);
    if (!code || !allowLookup(ctx, c)) return;
    auto notBound = [&](const char* reason, const char* message) {
        reply(c.res, {{"ok", true}, {"bound", false}, {"reason", reason}, {"message", message}});
    };
    auto owner = codeOwner(ctx, canonicalCode(*code));
    if (!owner) return notBound("CODE_NOT_OWNED", "这个邀请码还没人认领");
    auto campaign = inviteCampaign(ctx.catalog.section("invite"));
    BindResult r = ctx.db.friends.bind(c.account, *owner, campaign, nowMs());
    switch (r.outcome) {
        case BindOutcome::Self:
            return notBound("SELF", "不能添加自己为好友");
        case BindOutcome::Exists:
            return notBound("EXISTS", "你们已经是好友了");
        case BindOutcome::Bound:
            break;
    }
    reply(c.res, {{"ok", true},
                  {"bound", true},
                  {"reward",
                   {{"inviterDays", r.inviterDays},
                    {"inviterPoints", r.inviterPoints},
                    {"newUserDays", r.newUserDays}}}});
}

void remark(Context& ctx, Call& c) {
    auto uid = textField(c.body, "uid", {"好友", 64}, c.res);
    if (!uid) return;
    auto text = textField(c.body, "remark", {"备注", 20, false}, c.res);
    if (!text) return;
    if (!ctx.db.friends.setRemark(c.account.uid, *uid, *text))
        return refuse(c.res, 200, "NOT_FRIEND", "对方还不是你的好友");
    reply(c.res, {{"ok", true}, {"uid", *uid}, {"remark", *text}});
}

}  // namespace

void addInviteRoutes(httplib::Server& server, Context& ctx) {
    // Anonymous identities have a code and may see who they invited; finding and adding
    // people needs an account.
    server.Post("/api/invite/claim", endpoint(ctx, {Access::Identity, kSmallBody}, claim));
    server.Get("/api/invite/friends", endpoint(ctx, {Access::Identity}, friends));
    server.Get("/api/invite/resolve", endpoint(ctx, {Access::Account}, resolve));
    server.Get("/api/invite/preview", endpoint(ctx, {Access::Account}, preview));
    server.Post("/api/invite/bind", endpoint(ctx, {Access::Account, kSmallBody}, bind));
    server.Post("/api/invite/remark", endpoint(ctx, {Access::Identity, kSmallBody}, remark));
}

}  // namespace qimu
