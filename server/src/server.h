// The HTTP server: conventions shared by every answer (CORS, JSON errors, logging) and routes.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "context.h"
#include "guarded_server.h"

namespace qimu {

struct ServeSettings {
    ConnectionLimits connections;
    // Web origins besides the application's own that may call from a page; one ending in ":*"
    // stands for every port of its host.
    std::vector<std::string> corsOrigins;
    // Abuse limits the operator set: name, count and window.
    struct Limit {
        std::string name;
        std::int64_t count;
        std::chrono::seconds window;
    };
    std::vector<Limit> limits;
};

std::unique_ptr<GuardedServer> makeServer(Context& ctx, const ServeSettings& settings);

}  // namespace qimu
