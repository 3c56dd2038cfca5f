// The HTTP server: conventions shared by every answer (CORS, JSON errors, logging) and routes.
#pragma once

#include <httplib.h>

#include "context.h"

namespace qimu {

void configureServer(httplib::Server& server, Context& ctx);

}  // namespace qimu
