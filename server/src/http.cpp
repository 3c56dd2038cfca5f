#include "http.h"

namespace qimu {

void reply(httplib::Response& res, const json& body, int status) {
    res.status = status;
    // Replace invalid UTF-8 from clients instead of failing the whole answer.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

void refuse(httplib::Response& res, int status, const char* code, const std::string& message) {
    reply(res, {{"ok", false}, {"error", code}, {"message", message}}, status);
}

std::optional<json> objectBody(const httplib::Request& req, httplib::Response& res) {
    // Account requests are a few short fields; a large body here is a mistake or an attack.
    constexpr size_t kMaxBytes = 64 * 1024;
    if (req.body.size() > kMaxBytes) {
        refuse(res, 413, "PAYLOAD_TOO_LARGE", "请求内容太大");
        return std::nullopt;
    }
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        refuse(res, 400, "BAD_REQUEST", "请求格式不正确");
        return std::nullopt;
    }
    return body;
}

std::string textField(const json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return {};
}

std::optional<Account> authenticate(Context& ctx, const httplib::Request& req,
                                    httplib::Response& res) {
    const std::string& header = req.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    std::optional<Account> account;
    if (header.size() > scheme.size() && header.compare(0, scheme.size(), scheme) == 0) {
        if (auto uid = ctx.tokens.verify(std::string_view(header).substr(scheme.size()),
                                         std::chrono::system_clock::now()))
            account = ctx.db.findAccount(*uid);
    }
    if (!account) refuse(res, 401, "UNAUTHORIZED", "登录已过期，请重新登录");
    return account;
}

}  // namespace qimu
