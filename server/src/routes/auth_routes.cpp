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

std::string issueToken(Context& ctx, const std::string& uid, std::int64_t generation) {
    return ctx.tokens.issue(uid, generation,
                            std::chrono::system_clock::now() + ctx.limits.tokenLifetime);
}

std::string issueToken(Context& ctx, const Account& a) {
    return issueToken(ctx, a.uid, a.sessionGeneration);
}

// Checked in place of an account's hash when there is none, so that an unknown name, an
// account without a password and a wrong password take the same time.
const std::string& standInHash() {
    static const std::string hash = hashPassword(randomHex(16));
    return hash;
}

std::string codeHash(Context& ctx, const std::string& phone, const std::string& code) {
    return keyedHash(ctx.secret, "otp:" + phone + ":" + code);
}

// Checks an SMS code for `phone`; on failure answers the refusal and gives false.
bool acceptCode(Context& ctx, Call& c, const std::string& phone, const std::string& code) {
    auto& res = c.res;
    if (!isPhone(phone)) {
        refuse(res, 400, "INVALID_PHONE", "请输入正确的 11 位手机号");
        return false;
    }
    if (!withinLimits(res, {{ctx.abuse.codeChecksByAddress, c.req.remote_addr},
                            {ctx.abuse.codeChecksOverall, ""}}))
        return false;
    // Wrong codes count across the number's codes: a fresh code does not reset the guessing.
    auto& failed = ctx.abuse.failedCodesByPhone;
    if (failed.wait(phone, AttemptCounter::Clock::now()) > AttemptCounter::Clock::duration::zero())
        return withinLimits(res, {{failed, phone}});
    int left = 0;
    auto outcome = ctx.db.otp.check(phone, codeHash(ctx, phone, code), nowMs(), ctx.otp, left);
    if (outcome != OtpCheck::Ok) failed.take(phone, AttemptCounter::Clock::now());
    switch (outcome) {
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
    // Every code costs the operator money and lands on someone's phone.
    if (!withinLimits(res, {{ctx.abuse.codeSendsByAddress, c.req.remote_addr},
                            {ctx.abuse.codeSendsOverall, ""},
                            {ctx.abuse.codesByPhone, phone}}))
        return;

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
    if (!acceptCode(ctx, c, phone, looseText(c.body, "code"))) return;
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
    if (!withinLimits(
            res, {{ctx.abuse.loginsByAddress, c.req.remote_addr}, {ctx.abuse.loginsOverall, ""}}))
        return;
    auto a = name.empty() ? std::nullopt : ctx.db.accounts.findByLogin(name);
    bool known = a && a->passwordHash;
    bool matches = checkPassword(known ? *a->passwordHash : standInHash(), password);
    if (!known || !matches) return refuse(res, 200, "INVALID_CREDENTIALS", "账号或密码错误");
    reply(res, {{"ok", true},
                {"token", issueToken(ctx, *a)},
                {"uid", a->uid},
                {"type", a->type},
                {"username", orNull(a->username)}});
}

// Whoever changes how an account is signed in to must show more than its token, which may be
// stolen: the current password, or a code sent to the account's current phone (field
// `currentCode`). An account with neither has nothing to take over. Answers the refusal and
// gives false when the proof is missing or wrong.
bool provesOwnership(Context& ctx, Call& c, const Account& a, const char* codeField) {
    const json& body = c.body;
    auto& res = c.res;
    std::string password = looseText(body, "password");
    if (a.passwordHash && !password.empty()) {
        if (checkPassword(*a.passwordHash, password)) return true;
        refuse(res, 200, "WRONG_PASSWORD", "当前密码不正确");
        return false;
    }
    std::string code = looseText(body, codeField);
    if (a.phone && !code.empty()) return acceptCode(ctx, c, *a.phone, code);
    if (!a.passwordHash && !a.phone) return true;
    refuse(res, 200, "PROOF_REQUIRED",
           a.phone ? "请输入发送到当前手机号的验证码" : "请输入当前密码");
    return false;
}

void bindPhone(Context& ctx, Call& c) {
    auto& res = c.res;
    std::string phone = looseText(c.body, "phone");
    if (c.account.phone == phone) return reply(res, {{"ok", true}, {"phone", phone}});
    if (!provesOwnership(ctx, c, c.account, "currentCode")) return;
    if (!acceptCode(ctx, c, phone, looseText(c.body, "code"))) return;
    auto generation = ctx.db.accounts.bindPhone(c.account.uid, phone);
    if (!generation) return refuse(res, 200, "PHONE_TAKEN", "该手机号已绑定其他账号");
    // The account's other sessions end; the caller goes on with this token.
    reply(res,
          {{"ok", true}, {"phone", phone}, {"token", issueToken(ctx, c.account.uid, *generation)}});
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
    } else if (!provesOwnership(ctx, c, *a, "code")) {
        return;
    }
    auto generation = ctx.db.accounts.setPassword(a->uid, hashPassword(newPassword));
    // The account's other sessions end; the caller goes on with this token.
    reply(res,
          {{"ok", true}, {"hasPassword", true}, {"token", issueToken(ctx, a->uid, generation)}});
}

}  // namespace

void addAuthRoutes(httplib::Server& server, Context& ctx) {
    // Sign-in requests are a few short fields; a large body is a mistake or an attack.
    const EndpointRules signIn{Access::Public, kFormBody};
    const EndpointRules ofIdentity{Access::Identity, kFormBody};
    server.Get("/api/auth/me", endpoint(ctx, {Access::Identity},
                                        [](Call& c) { reply(c.res, profile(c.account)); }));
    server.Post(
        "/api/auth/anonymous", endpoint(ctx, {}, [&ctx](Call& c) {
            if (!withinLimits(c.res, {{ctx.abuse.signupsByAddress, c.req.remote_addr},
                                      {ctx.abuse.signupsOverall, ""}}))
                return;
            Account a = ctx.db.accounts.create("anon", std::nullopt, std::nullopt, nowMs());
            reply(c.res,
                  {{"ok", true}, {"token", issueToken(ctx, a)}, {"uid", a.uid}, {"type", a.type}});
        }));
    // Signing out ends every session of the account; without a valid token there is none.
    server.Post("/api/auth/logout", endpoint(ctx, {}, [&ctx](Call& c) {
                    if (auto a = tokenAccount(ctx, c.req)) ctx.db.accounts.endSessions(a->uid);
                    reply(c.res, {{"ok", true}});
                }));
    server.Post("/api/auth/login", endpoint(ctx, signIn, login));
    server.Post("/api/auth/otp/send", endpoint(ctx, signIn, sendCode));
    server.Post("/api/auth/otp/verify", endpoint(ctx, signIn, verifyCode));
    server.Post("/api/auth/bind-phone", endpoint(ctx, ofIdentity, bindPhone));
    server.Post("/api/auth/password", endpoint(ctx, ofIdentity, changePassword));
}

}  // namespace qimu
