#pragma once

// The host commands that pages call through `QM_HOST.invoke`, named in the operation table
// (operations.h).

#include <string>
#include <string_view>

#include "export_file.h"
#include "hotkeys.h"
#include "mirror_file.h"
#include "quit_handshake.h"
#include "shell.h"

namespace qimu {

class Commands {
  public:
    Commands(Shell& shell, SecretStore& secrets, HotkeyGrabber& hotkeys,
             const ExportPaths& exportPaths, MirrorFile& mirror, QuitHandshake& quitting)
        : shell_(shell),
          secrets_(secrets),
          hotkeys_(hotkeys),
          exportPaths_(exportPaths),
          mirror_(mirror),
          quitting_(quitting) {}

    // Each reads its arguments (a missing or mistyped one throws ArgumentError before anything
    // runs), then answers through `reply` exactly once (possibly later).
    void secureGet(Json& args, const Reply& reply);
    void secureSet(Json& args, const Reply& reply);
    void secureDelete(Json& args, const Reply& reply);
    void openExternal(Json& args, const Reply& reply);
    void writeExportFile(Json& args, const Reply& reply);
    void getShortcutStatus(Json& args, const Reply& reply);
    void resetShortcuts(Json& args, const Reply& reply);
    void mirrorWrite(Json& args, const Reply& reply);
    void mirrorPiece(Json& args, const Reply& reply);
    void mirrorRead(Json& args, const Reply& reply);
    void appQuitReady(Json& args, const Reply& reply);

  private:
    void writeMirror(std::string contents, const Reply& reply);

    Shell& shell_;
    SecretStore& secrets_;
    HotkeyGrabber& hotkeys_;
    const ExportPaths& exportPaths_;
    MirrorFile& mirror_;
    QuitHandshake& quitting_;
    // The pieces of a long mirror copy received so far: the page hands it over one piece a turn,
    // so that no turn holds it for long, and it is written whole once the last piece is here.
    struct MirrorPieces {
        std::string series;
        int next = 0;
        std::string text;
    };
    MirrorPieces mirrorPieces_;
};

// A mail link keeps only the fields that prefill the message (subject, body): anything else in
// its query, `attach=` above all, never reaches the mail client.
std::string withoutExtraMailFields(std::string_view mailto);

// Typed access to one named argument; a missing or mistyped one becomes the call's error.
class ArgumentError {
  public:
    explicit ArgumentError(std::string message) : message(std::move(message)) {}
    std::string message;
};
std::string stringArgument(const Json& args, const char* name);
// Moves a text argument out of `args` (a mirror can be many megabytes).
std::string takeStringArgument(Json& args, const char* name);
int intArgument(const Json& args, const char* name);
bool boolArgument(const Json& args, const char* name);

}  // namespace qimu
