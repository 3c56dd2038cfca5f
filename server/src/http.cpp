#include "http.h"

#include <strings.h>

#include "validation.h"

namespace qimu {

namespace {

bool isJsonType(const std::string& contentType) {
    std::string type = trim(contentType.substr(0, contentType.find(';')));
    return strcasecmp(type.c_str(), "application/json") == 0;
}

// Parses the body; answers 413 or 400 and gives nothing when it is not a JSON object.
std::optional<json> objectBody(const httplib::Request& req, httplib::Response& res,
                               size_t maxBytes) {
    if (req.body.size() > maxBytes) {
        refuse(res, 413, "PAYLOAD_TOO_LARGE", "请求内容太大");
        return std::nullopt;
    }
    // A page of another site can send a form or text/plain without asking first; JSON it
    // cannot, so a body of any other type is refused.
    if (!req.body.empty() && !isJsonType(req.get_header_value("Content-Type"))) {
        refuse(res, 415, "UNSUPPORTED_TYPE", "请求内容须为 JSON");
        return std::nullopt;
    }
    // The parser refuses invalid UTF-8 in strings, so every text taken from the body is valid.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        refuse(res, 400, "BAD_REQUEST", "请求格式不正确");
        return std::nullopt;
    }
    return body;
}

std::optional<std::string> checkedText(const std::string& raw, const TextRule& rule,
                                       httplib::Response& res) {
    // Surrounding white space (a pasted line break too) is dropped before the text is judged.
    std::string text = trim(raw);
    if (!isPlainText(text, rule.multiline)) {
        refuse(res, 400, "INVALID_TEXT", std::string(rule.label) + "含有无法识别的字符");
        return std::nullopt;
    }
    if (text.empty() && rule.required) {
        refuse(res, 400, "MISSING_FIELD", "请填写" + std::string(rule.label));
        return std::nullopt;
    }
    if (*utf8Length(text) > rule.maxChars) {
        refuse(res, 400, "TEXT_TOO_LONG",
               std::string(rule.label) + "最多 " + std::to_string(rule.maxChars) + " 个字");
        return std::nullopt;
    }
    return text;
}

}  // namespace

void reply(httplib::Response& res, const json& body, int status) {
    res.status = status;
    // Replace invalid UTF-8 from clients instead of failing the whole answer.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const char* code, const std::string& message) {
    reply(res, {{"ok", false}, {"error", code}, {"message", message}}, status);
}

std::optional<Account> tokenAccount(Context& ctx, const httplib::Request& req) {
    const std::string& header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    auto claims = ctx.tokens.verify(std::string_view(header).substr(scheme.size()),
                                    std::chrono::system_clock::now());
    if (!claims) return std::nullopt;
    auto account = ctx.db.accounts.find(claims->uid);
    // A session ended by signing out, a new password or a new phone number.
    if (!account || account->sessionGeneration != claims->generation) return std::nullopt;
    return account;
}

httplib::Server::Handler endpoint(Context& ctx, EndpointRules rules,
                                  std::function<void(Call&)> handler) {
    return [&ctx, rules, handler = std::move(handler)](const httplib::Request& req,
                                                       httplib::Response& res) {
        Call call{req, res, {}, json::object()};
        if (rules.access != Access::Public) {
            auto account = tokenAccount(ctx, req);
            if (!account) return refuse(res, 401, "UNAUTHORIZED", "登录已过期，请重新登录");
            if (rules.access == Access::Account && !account->signedIn())
                return refuse(res, 403, "ACCOUNT_REQUIRED", "请先登录账号（手机号或用户名）");
            call.account = std::move(*account);
        }
        if (rules.maxBody > 0) {
            auto body = objectBody(req, res, rules.maxBody);
            if (!body) return;
            call.body = std::move(*body);
        }
        handler(call);
    };
}

httplib::Server::Handler endpoint(Context& ctx, EndpointRules rules,
                                  void (*handler)(Context&, Call&)) {
    return endpoint(ctx, rules, [&ctx, handler](Call& c) { handler(ctx, c); });
}

bool withinLimits(httplib::Response& res, std::initializer_list<LimitKey> limits) {
    auto now = AttemptCounter::Clock::now();
    AttemptCounter::Clock::duration wait{};
    for (const LimitKey& l : limits) wait = std::max(wait, l.counter.wait(l.key, now));
    for (const LimitKey& l : limits) {
        if (wait > wait.zero()) break;
        wait = l.counter.take(l.key, now, l.amount);
    }
    if (wait == wait.zero()) return true;
    auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    std::string when = seconds < 60     ? std::to_string(seconds) + " 秒"
                       : seconds < 7200 ? std::to_string((seconds + 59) / 60) + " 分钟"
                                        : std::to_string((seconds + 3599) / 3600) + " 小时";
    res.set_header("Retry-After", std::to_string(seconds));
    refuse(res, 429, "TOO_MANY_REQUESTS", "操作太频繁，请 " + when + "后再试");
    return false;
}

json orNull(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

std::optional<std::string> textField(const json& body, const char* key, const TextRule& rule,
                                     httplib::Response& res) {
    auto it = body.find(key);
    if (it == body.end() || it->is_null()) {
        if (!rule.required) return std::string();
        refuse(res, 400, "MISSING_FIELD", "请填写" + std::string(rule.label));
        return std::nullopt;
    }
    if (!it->is_string()) {
        refuse(res, 400, "BAD_REQUEST", "请求格式不正确");
        return std::nullopt;
    }
    return checkedText(it->get_ref<const std::string&>(), rule, res);
}

std::optional<std::string> queryField(const httplib::Request& req, const char* key,
                                      const TextRule& rule, httplib::Response& res) {
    return checkedText(req.get_param_value(key), rule, res);
}

std::optional<std::int64_t> integerField(const json& body, const char* key, std::int64_t min,
                                         std::int64_t max, const std::string& message,
                                         httplib::Response& res) {
    auto it = body.find(key);
    std::optional<std::int64_t> value;
    if (it != body.end() && it->is_number_integer()) {
        // Unsigned values beyond the signed range are out of range anyway.
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(max))
            value = max + 1;
        else
            value = it->get<std::int64_t>();
    } else if (it != body.end() && it->is_number_float()) {
        double d = it->get<double>();
        if (d >= double(min) && d <= double(max) && d == static_cast<double>(std::int64_t(d)))
            value = static_cast<std::int64_t>(d);
    }
    if (!value || *value < min || *value > max) {
        refuse(res, 400, "INVALID_NUMBER", message);
        return std::nullopt;
    }
    return value;
}

std::string looseText(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return {};
}

}  // namespace qimu
