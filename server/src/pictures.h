// Where uploaded pictures are kept: files in the data folder of a single server, or the
// database that several servers share (so that any of them serves what another stored).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "db/uploads.h"

namespace qimu {

class Pictures {
  public:
    virtual ~Pictures() = default;
    // `name` is "FOLDER/FILE" as the uploads table knows it. False when it could not be stored.
    virtual bool save(const std::string& name, const std::string& bytes) = 0;
    virtual std::optional<std::string> load(const std::string& name) = 0;
    virtual void remove(const std::string& name) = 0;
};

// Files below `dir`, one subfolder per kind; half-written files of an earlier run are removed.
std::unique_ptr<Pictures> pictureFolder(const std::filesystem::path& dir);
std::unique_ptr<Pictures> pictureTable(Uploads& uploads);

}  // namespace qimu
