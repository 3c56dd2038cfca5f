// /api/auth/*: anonymous identities, password and SMS-code sign-in, phone binding, passwords.
#include "http.h"
#include "routes.h"
#include "validation.h"

namespace qimu {

namespace {

json profile(const Account& a) {
    auto orNull = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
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
    switch (ctx.db.checkOtp(phone, codeHash(ctx, phone, code), nowMs(), ctx.otp, left)) {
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

void sendCode(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto body = objectBody(req, res);
    if (!body) return;
    std::string phone = textField(*body, "phone");
    if (!isPhone(phone)) return refuse(res, 400, "INVALID_PHONE", "请输入正确的 11 位手机号");
    if (!ctx.sms)
        return refuse(res, 200, "SMS_UNAVAILABLE", "服务端未开通短信验证码，请改用账号密码登录");

    std::string code = randomDigits(6);
    std::int64_t wait = ctx.db.reserveOtp(phone, codeHash(ctx, phone, code), nowMs(), ctx.otp);
    if (wait > 0)
        return refuse(res, 200, "OTP_TOO_FREQUENT",
                      "验证码发送太频繁，请 " + std::to_string((wait + 999) / 1000) + " 秒后再试");
    if (!ctx.sms->send(phone, code)) {
        ctx.db.cancelOtp(phone);
        return refuse(res, 200, "SMS_SEND_FAILED", "验证码发送失败，请稍后重试");
    }
    reply(res, {{"ok", true}, {"expiresIn", ctx.otp.ttlMs / 1000}});
}

void verifyCode(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto body = objectBody(req, res);
    if (!body) return;
    std::string phone = textField(*body, "phone");
    if (!acceptCode(ctx, phone, textField(*body, "code"), res)) return;
    bool created = false;
    Account a = ctx.db.phoneAccount(phone, nowMs(), created);
    reply(res, {{"ok", true},
                {"token", issueToken(ctx, a)},
                {"uid", a.uid},
                {"phone", phone},
                {"isNew", created}});
}

void login(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto body = objectBody(req, res);
    if (!body) return;
    std::string name = textField(*body, "username");
    std::string password = textField(*body, "password");
    auto a = name.empty() ? std::nullopt : ctx.db.findByLogin(name);
    if (!a || !a->passwordHash || !checkPassword(*a->passwordHash, password))
        return refuse(res, 200, "INVALID_CREDENTIALS", "账号或密码错误");
    reply(res, {{"ok", true},
                {"token", issueToken(ctx, *a)},
                {"uid", a->uid},
                {"type", a->type},
                {"username", a->username ? json(*a->username) : json(nullptr)}});
}

void bindPhone(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto a = authenticate(ctx, req, res);
    if (!a) return;
    auto body = objectBody(req, res);
    if (!body) return;
    std::string phone = textField(*body, "phone");
    if (!acceptCode(ctx, phone, textField(*body, "code"), res)) return;
    if (!ctx.db.bindPhone(a->uid, phone))
        return refuse(res, 200, "PHONE_TAKEN", "该手机号已绑定其他账号");
    reply(res, {{"ok", true}, {"phone", phone}});
}

void changePassword(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto a = authenticate(ctx, req, res);
    if (!a) return;
    auto body = objectBody(req, res);
    if (!body) return;
    std::string oldPassword = textField(*body, "oldPassword");
    std::string newPassword = textField(*body, "newPassword");
    if (!isPassword(newPassword))
        return refuse(res, 200, "WEAK_PASSWORD", "新密码长度需为 6 到 64 位");
    if (a->passwordHash) {
        if (oldPassword.empty() || !checkPassword(*a->passwordHash, oldPassword))
            return refuse(res, 200, "WRONG_PASSWORD", "当前密码不正确");
        if (oldPassword == newPassword)
            return refuse(res, 200, "SAME_PASSWORD", "新密码不能与当前密码相同");
    }
    ctx.db.setPassword(a->uid, hashPassword(newPassword));
    reply(res, {{"ok", true}, {"hasPassword", true}});
}

}  // namespace

void addAuthRoutes(httplib::Server& server, Context& ctx) {
    using Req = const httplib::Request&;
    using Res = httplib::Response&;
    server.Get("/api/auth/me", [&](Req req, Res res) {
        if (auto a = authenticate(ctx, req, res)) reply(res, profile(*a));
    });
    server.Post("/api/auth/anonymous", [&](Req, Res res) {
        Account a = ctx.db.createAccount("anon", std::nullopt, std::nullopt, nowMs());
        reply(res, {{"ok", true}, {"token", issueToken(ctx, a)}, {"uid", a.uid}, {"type", a.type}});
    });
    // Tokens are stateless: signing out is the client dropping its token.
    server.Post("/api/auth/logout", [](Req, Res res) { reply(res, {{"ok", true}}); });
    server.Post("/api/auth/login", [&](Req req, Res res) { login(ctx, req, res); });
    server.Post("/api/auth/otp/send", [&](Req req, Res res) { sendCode(ctx, req, res); });
    server.Post("/api/auth/otp/verify", [&](Req req, Res res) { verifyCode(ctx, req, res); });
    server.Post("/api/auth/bind-phone", [&](Req req, Res res) { bindPhone(ctx, req, res); });
    server.Post("/api/auth/password", [&](Req req, Res res) { changePassword(ctx, req, res); });
}

}  // namespace qimu
