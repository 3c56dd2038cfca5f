// /api/auth/*: anonymous identities, password and SMS-code sign-in, phone binding, passwords.
#include "http.h"
#include "routes/routes.h"
#include "validation.h"

namespace qimu {

namespace {

json profile(const Account& a) {
    return {{"ok", true},
            {"uid", a.uid},
            {"type", a.type},
            {"username", orNull(a.username)},
            {"phone", orNull(a.phone)},
            {"createdAt", a.createdAt},
            {"hasPassword", a.passwordHash.has_value()}};
}

std::string issueToken(Context& ctx, const Account& a) {
    return ctx.tokens.issue(a.uid, std::chrono::system_clock::now() + ctx.limits.tokenLifetime);
}

std::string codeHash(Context& ctx, const std::string& phone, const std::string& code) {
    return keyedHash(ctx.secret, "otp:" + phone + ":" + code);
}

// Checks an SMS code for `phone`; on failure answers the refusal and gives false.
bool acceptCode(Context& ctx, const std::string& phone, const std::string& code,
                httplib::Response& res) {
    if (!isPhone(phone)) {
        refuse(res, 400, "INVALID_PHONE", "请输入正确的 11 位手机号");
        return false;
    }
    int left = 0;
    switch (ctx.db.otp.check(phone, codeHash(ctx, phone, code), nowMs(), ctx.otp, left)) {
        case OtpCheck::Ok:
            return true;
        case OtpCheck::Wrong:
            refuse(res, 200, "OTP_WRONG", "验证码错误，还可以再试 " + std::to_string(left) + " 次");
            return false;
        case OtpCheck::Locked:
            refuse(res, 200, "OTP_LOCKED", "验证码错误次数过多，请重新获取");
            return false;
        case OtpCheck::Expired:
            refuse(res, 200, "OTP_EXPIRED", "验证码已失效，请重新获取");
            return false;
    }
    return false;
}

void sendCode(Context& ctx, Call& c) {
    auto& res = c.res;
    std::string phone = looseText(c.body, "phone");
    if (!isPhone(phone)) return refuse(res, 400, "INVALID_PHONE", "请输入正确的 11 位手机号");
    if (!ctx.sms)
        return refuse(res, 200, "SMS_UNAVAILABLE", "服务端未开通短信验证码，请改用账号密码登录");

    std::string code = randomDigits(6);
    std::int64_t wait = ctx.db.otp.reserve(phone, codeHash(ctx, phone, code), nowMs(), ctx.otp);
    if (wait > 0)
        return refuse(res, 200, "OTP_TOO_FREQUENT",
                      "验证码发送太频繁，请 " + std::to_string((wait + 999) / 1000) + " 秒后再试");
    if (!ctx.sms->send(phone, code)) {
        ctx.db.otp.cancel(phone);
        return refuse(res, 200, "SMS_SEND_FAILED", "验证码发送失败，请稍后重试");
    }
    reply(res, {{"ok", true}, {"expiresIn", ctx.otp.ttlMs / 1000}});
}

void verifyCode(Context& ctx, Call& c) {
    auto& res = c.res;
    std::string phone = looseText(c.body, "phone");
    if (!acceptCode(ctx, phone, looseText(c.body, "code"), res)) return;
    bool created = false;
    Account a = ctx.db.accounts.phoneAccount(phone, nowMs(), created);
    reply(res, {{"ok", true},
                {"token", issueToken(ctx, a)},
                {"uid", a.uid},
                {"phone", phone},
                {"isNew", created}});
}

void login(Context& ctx, Call& c) {
    auto& res = c.res;
    std::string name = looseText(c.body, "username");
    std::string password = looseText(c.body, "password");
    auto a = name.empty() ? std::nullopt : ctx.db.accounts.findByLogin(name);
    if (!a || !a->passwordHash || !checkPassword(*a->passwordHash, password))
        return refuse(res, 200, "INVALID_CREDENTIALS", "账号或密码错误");
    reply(res, {{"ok", true},
                {"token", issueToken(ctx, *a)},
                {"uid", a->uid},
                {"type", a->type},
                {"username", orNull(a->username)}});
}

void bindPhone(Context& ctx, Call& c) {
    auto& res = c.res;
    std::string phone = looseText(c.body, "phone");
    if (!acceptCode(ctx, phone, looseText(c.body, "code"), res)) return;
    if (!ctx.db.accounts.bindPhone(c.account.uid, phone))
        return refuse(res, 200, "PHONE_TAKEN", "该手机号已绑定其他账号");
    reply(res, {{"ok", true}, {"phone", phone}});
}

void changePassword(Context& ctx, Call& c) {
    auto& res = c.res;
    const Account* a = &c.account;
    std::string oldPassword = looseText(c.body, "oldPassword");
    std::string newPassword = looseText(c.body, "newPassword");
    if (!isPassword(newPassword))
        return refuse(res, 200, "WEAK_PASSWORD", "新密码长度需为 6 到 64 位");
    if (a->passwordHash) {
        if (oldPassword.empty() || !checkPassword(*a->passwordHash, oldPassword))
            return refuse(res, 200, "WRONG_PASSWORD", "当前密码不正确");
        if (oldPassword == newPassword)
            return refuse(res, 200, "SAME_PASSWORD", "新密码不能与当前密码相同");
    }
    ctx.db.accounts.setPassword(a->uid, hashPassword(newPassword));
    reply(res, {{"ok", true}, {"hasPassword", true}});
}

}  // namespace

void addAuthRoutes(httplib::Server& server, Context& ctx) {
    // Sign-in requests are a few short fields; a large body is a mistake or an attack.
    constexpr size_t kAccountBody = 64 * 1024;
    const EndpointRules signIn{Access::Public, kAccountBody};
    const EndpointRules ofIdentity{Access::Identity, kAccountBody};
    server.Get("/api/auth/me", endpoint(ctx, {Access::Identity},
                                        [](Call& c) { reply(c.res, profile(c.account)); }));
    server.Post(
        "/api/auth/anonymous", endpoint(ctx, {}, [&ctx](Call& c) {
            Account a = ctx.db.accounts.create("anon", std::nullopt, std::nullopt, nowMs());
            reply(c.res,
                  {{"ok", true}, {"token", issueToken(ctx, a)}, {"uid", a.uid}, {"type", a.type}});
        }));
    // Tokens are stateless: signing out is the client dropping its token.
    server.Post("/api/auth/logout", endpoint(ctx, {}, [](Call& c) {
                    reply(c.res, {{"ok", true}});
                }));
    server.Post("/api/auth/login", endpoint(ctx, signIn, login));
    server.Post("/api/auth/otp/send", endpoint(ctx, signIn, sendCode));
    server.Post("/api/auth/otp/verify", endpoint(ctx, signIn, verifyCode));
    server.Post("/api/auth/bind-phone", endpoint(ctx, ofIdentity, bindPhone));
    server.Post("/api/auth/password", endpoint(ctx, ofIdentity, changePassword));
}

}  // namespace qimu
