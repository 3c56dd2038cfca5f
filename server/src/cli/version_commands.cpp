// set-version: the newest build per platform that the apps' update check offers.
#include <cstdio>
#include <regex>

#include "catalog.h"
#include "cli/command.h"
#include "cli/support.h"
#include "validation.h"

namespace qimu {

namespace {

// Validates the platform and, unless it is removing, builds the entry. It then edits the "version"
// section's platforms in the catalogue and prints the section as returned. Usage errors exit with
// 2.
int setVersion(const CommandArgs& a) {
    const std::string& platform = a.positional[0];
    if (!std::regex_match(platform, std::regex("[a-z0-9_-]{1,32}")))
        return complain("set-version", "PLATFORM is a word such as linux, macos or windows", 2);
    auto file = a.dataDir / "catalog.json";
    if (a.flag("--remove")) {
        if (a.positional.size() != 1)
            return complain("set-version", "--remove takes no VERSION", 2);
    } else if (a.positional.size() != 2) {
        return complain("set-version", "VERSION is missing", 2);
    }

    // For --remove, `entry` stays null, which the update below takes as the signal to erase the
    // platform.
    nlohmann::json entry;
    if (!a.flag("--remove")) {
        std::string version = a.positional[1];
        // Accepts an optional v and one to four numeric parts: "0.2.9" passes, while "1.2.3.4.5"
        // and "0.2.9-rc" fail.
        if (!std::regex_match(version, std::regex("[vV]?[0-9]+(\\.[0-9]+){0,3}")))
            return complain("set-version", "VERSION looks like 0.2.9 or v0.2.9", 2);
        // The stored version always starts with v: "0.2.9" becomes "v0.2.9", while "V0.2.9" is
        // kept as it is.
        if (version[0] != 'v' && version[0] != 'V') version = "v" + version;
        std::string url = a.value("--url").value_or("");
        // --url is required when publishing; an empty or missing URL fails the prefix test.
        bool web = url.starts_with("https://") || url.starts_with("http://");
        if (!web || url.size() > 2000 || !isPlainText(url) || url.find(' ') != std::string::npos)
            return complain("set-version", "--url needs the installer's http(s) address", 2);
        // forceUpdate is always written, so it is false without --force.
        entry = {{"version", version}, {"downloadUrl", url}, {"forceUpdate", a.flag("--force")}};
        std::string build = trim(a.value("--build").value_or(""));
        // The limit counts bytes, not characters.
        if (!isPlainText(build) || build.size() > 64)
            return complain("set-version", "--build: one short line", 2);
        if (!build.empty()) entry["build"] = build;
        if (auto notesFile = a.value("--notes")) {
            auto notes = readInput(*notesFile);
            if (!notes) return complain("set-version", "cannot read " + *notesFile);
            if (!isPlainText(*notes, true) || notes->size() > 20000)
                return complain("set-version", "the notes must be plain text under 20 KB", 2);
            // Notes are stored trimmed, and notes that are only whitespace are left out.
            if (!trim(*notes).empty()) entry["notes"] = trim(*notes);
        }
    }
    auto section = Catalog::updateSection(file, "version", [&](nlohmann::json current) {
        // A missing or malformed section or "platforms" starts as an empty object.
        if (!current.is_object()) current = nlohmann::json::object();
        if (!current["platforms"].is_object()) current["platforms"] = nlohmann::json::object();
        if (entry.is_null())
            current["platforms"].erase(platform);
        else
            current["platforms"][platform] = entry;
        return current;
    });
    // The whole section is shown with two-space indentation.
    std::printf("%s\n", section.dump(2).c_str());
    return 0;
}

}  // namespace

std::vector<CommandSpec> versionCommands() {
    return {
        {"set-version",
         "PLATFORM [VERSION --url URL [--build TEXT] [--notes FILE] [--force]] [--remove]",
         "publish the newest build of a platform for the update check",
         "PLATFORM is what the app sends (linux, macos, windows, desktop). --notes reads the\n"
         "release notes from FILE (- for standard input); --force makes the update mandatory.\n"
         "--remove withdraws the platform's entry. Writes the \"version\" section of\n"
         "DIR/catalog.json, which a running server picks up at once.\n"
         "  qimu-server set-version linux 0.2.9 --url https://example.com/qimu-0.2.9.deb \\\n"
         "      --build 2031 --notes notes.txt\n",
         {"--url", "--build", "--notes"},
         {"--force", "--remove"},
         1,
         2,
         setVersion},
    };
}

}  // namespace qimu
