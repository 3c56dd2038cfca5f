// Reply conventions shared by the endpoints (a JSON object with `ok`, and on failure a Chinese
// `message` for the user beside a code in `error`), and the one wrapper every endpoint goes
// through: who may call it and how its JSON body is read.
#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "context.h"

namespace qimu {

using nlohmann::json;

void reply(httplib::Response& res, const json& body, int status = 200);
void refuse(httplib::Response& res, int status, const char* code, const std::string& message);

// Who may call an endpoint.
enum class Access {
    Public,    // anyone; a token is not looked at
    Identity,  // any valid token, anonymous identities included
    Account,   // a signed-in account (user name or phone number), not an anonymous identity
};

struct EndpointRules {
    Access access = Access::Public;
    // The largest JSON object body the endpoint takes; 0 = the endpoint reads its body itself
    // (or takes none).
    size_t maxBody = 0;
};

// Bodies of account requests: a few short fields.
inline constexpr size_t kSmallBody = 4 * 1024;

// What a handler gets once the rules are met.
struct Call {
    const httplib::Request& req;
    httplib::Response& res;
    Account account;  // the caller, for endpoints that need a token
    json body;        // the request's JSON object, for endpoints with a maxBody
};

// The handler behind the checks: 401 for a missing, forged or expired token (or one naming no
// account), 403 for an anonymous identity where an account is needed, 413 for a body over the
// limit and 400 for a body that is not a JSON object. The checks run in that order.
httplib::Server::Handler endpoint(Context& ctx, EndpointRules rules,
                                  std::function<void(Call&)> handler);
// The same for a handler that takes the context.
httplib::Server::Handler endpoint(Context& ctx, EndpointRules rules,
                                  void (*handler)(Context&, Call&));

// The account of the request's bearer token, or nothing.
std::optional<Account> tokenAccount(Context& ctx, const httplib::Request& req);

// Reading fields of a request; each answers 400 with a message and gives nothing when the
// field does not fit.
struct TextRule {
    const char* label;  // the field's name in messages, in the user's words
    size_t maxChars;
    bool required = true;    // absent or blank is refused
    bool multiline = false;  // line breaks and tabs allowed
};
// A string field, trimmed. Numbers are not taken for text.
std::optional<std::string> textField(const json& body, const char* key, const TextRule& rule,
                                     httplib::Response& res);
// A query parameter, read by the same rule.
std::optional<std::string> queryField(const httplib::Request& req, const char* key,
                                      const TextRule& rule, httplib::Response& res);
// A whole number within [min, max]; `message` explains the range.
std::optional<std::int64_t> integerField(const json& body, const char* key, std::int64_t min,
                                         std::int64_t max, const std::string& message,
                                         httplib::Response& res);

json orNull(const std::optional<std::string>& text);

// A string field of the sign-in requests, as their clients send it: numbers are taken as their
// text. Empty when absent.
std::string looseText(const json& body, const char* key);

}  // namespace qimu
