// Operator content of the catalogue endpoints: built-in sections, each replaced whole by the
// same-named section of DATA/catalog.json. The file is read again whenever it changes, so an
// operator's edit (or an operator command) takes effect without a restart.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "db/friends.h"

namespace qimu {

class Catalog {
  public:
    // Reads the file when it exists; throws when it is not a JSON object of objects.
    explicit Catalog(std::filesystem::path file);

    // Every section, the file's over the built-in ones. A broken file met after the start is
    // reported on stderr and the last good content stays.
    std::shared_ptr<const nlohmann::json> sections();
    nlohmann::json section(const std::string& name) {
        return sections()->value(name, nlohmann::json::object());
    }

    static nlohmann::json defaults();

    // For operator commands: replaces section `name` of the file by what `change` makes of
    // the current one (the file's, else the built-in one), keeping the other sections. Atomic
    // (a reader sees the old file or the new one) and serialised between commands.
    static nlohmann::json updateSection(
        const std::filesystem::path& file, const std::string& name,
        const std::function<nlohmann::json(nlohmann::json)>& change);

  private:
    struct Stamp {
        ino_t inode = 0;
        std::int64_t mtimeNs = 0;
        off_t size = -1;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const std::filesystem::path& file);
    static nlohmann::json load(const std::filesystem::path& file);

    std::filesystem::path file_;
    std::mutex mutex_;
    Stamp stamp_;
    bool racy_ = true;  // the file's time is too recent to tell a second change by it
    std::shared_ptr<const nlohmann::json> sections_;
};

// Typed views of the sections the server itself acts on; wrong types read as "closed".
struct PointsConfig {
    bool enabled = false;
    std::int64_t exchangeRate = 0;  // points per membership day
    bool exchangeOpen() const { return enabled && exchangeRate > 0; }
};
PointsConfig pointsConfig(const nlohmann::json& section);
InviteCampaign inviteCampaign(const nlohmann::json& section);

}  // namespace qimu
