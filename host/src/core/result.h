#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace qimu {

using Json = nlohmann::json;

// The answer to one call from a page: a JSON value, or one error string.
struct Result {
    bool ok = true;
    Json value;
    std::string error;

    static Result success(Json value = nullptr) { return {true, std::move(value), {}}; }
    static Result failure(std::string error) { return {false, nullptr, std::move(error)}; }

    Json toJson() const {
        return ok ? Json{{"ok", true}, {"value", value}} : Json{{"ok", false}, {"error", error}};
    }
};

// Completion of an asynchronous call; called exactly once.
using Reply = std::function<void(Result)>;

}  // namespace qimu
