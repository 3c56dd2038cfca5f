// The endpoint groups; each adds its handlers to the server.
#pragma once

#include <httplib.h>

#include "context.h"

namespace qimu {

void addAuthRoutes(httplib::Server& server, Context& ctx);
void addSyncRoutes(httplib::Server& server, Context& ctx);
void addUploadRoutes(httplib::Server& server, Context& ctx);
void addCatalogRoutes(httplib::Server& server, Context& ctx);
void addPointsRoutes(httplib::Server& server, Context& ctx);
void addQuoteRoutes(httplib::Server& server, Context& ctx);
void addInviteRoutes(httplib::Server& server, Context& ctx);
void addNoticeRoutes(httplib::Server& server, Context& ctx);
void addFeedbackRoutes(httplib::Server& server, Context& ctx);

}  // namespace qimu
