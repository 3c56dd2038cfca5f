#include "http.h"

#include "validation.h"

namespace qimu {

namespace {

// Parses the body; answers 413 or 400 and gives nothing when it is not a JSON object.
std::optional<json> objectBody(const httplib::Request& req, httplib::Response& res,
                               size_t maxBytes) {
    if (req.body.size() > maxBytes) {
        refuse(res, 413, "PAYLOAD_TOO_LARGE", "请求内容太大");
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
    auto uid = ctx.tokens.verify(std::string_view(header).substr(scheme.size()),
                                 std::chrono::system_clock::now());
    return uid ? ctx.db.accounts.find(*uid) : std::nullopt;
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
