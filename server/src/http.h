// Reply conventions shared by the endpoints: a JSON object with `ok`, and on failure a
// Chinese `message` for the user beside a code in `error`.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "context.h"

namespace qimu {

using nlohmann::json;

void reply(httplib::Response& res, const json& body, int status = 200);
void refuse(httplib::Response& res, int status, const char* code, const std::string& message);

// The (small) request body as a JSON object; answers 400 or 413 and gives nothing otherwise.
std::optional<json> objectBody(const httplib::Request& req, httplib::Response& res);

// A string field of a request object; numbers are taken as their text. Empty when absent.
std::string textField(const json& body, const char* key);

// The account of the request's bearer token; answers 401 and gives nothing when the token is
// missing, forged, expired or names no account.
std::optional<Account> authenticate(Context& ctx, const httplib::Request& req,
                                    httplib::Response& res);

}  // namespace qimu
