#pragma once

// Decodes the messages that pages send through `window.QM_HOST`, checks where they come from and
// whether the operation is granted, and runs it from the operation table (operations.h).

#include <string>
#include <string_view>

#include "app_config.h"
#include "commands.h"
#include "export_file.h"
#include "operations.h"
#include "shell.h"

namespace qimu {

class Bridge {
  public:
    // `launchKey` is the per-run secret known only to the injected bridge script.
    Bridge(Shell& shell, Commands& commands, ExportPaths& exportPaths, std::string launchKey,
           RightsTable rights = pageRights())
        : shell_(shell),
          commands_(commands),
          exportPaths_(exportPaths),
          launchKey_(std::move(launchKey)),
          rights_(std::move(rights)) {}

    // Answers every message exactly once, with a value or one error string. A long text argument
    // may come beside the JSON message (`detachedText`), named by the message's "detached" field,
    // so that it is neither escaped nor parsed on its way.
    void handle(const BridgeSource& source, std::string_view message, Reply reply,
                std::optional<std::string> detachedText = std::nullopt);

  private:
    void run(const BridgeSource& source, const PageRights& rights, const Operation& operation,
             Json& args, Reply reply);
    const PageRights& rightsOf(const std::string& label) const;

    Shell& shell_;
    Commands& commands_;
    ExportPaths& exportPaths_;
    std::string launchKey_;
    RightsTable rights_;
};

// True for addresses inside the application's own origin.
bool isAppUri(std::string_view uri);

}  // namespace qimu
