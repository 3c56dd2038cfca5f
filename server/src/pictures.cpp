#include "pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qimu {

namespace {

class Folder : public Pictures {
  public:
    explicit Folder(std::filesystem::path dir) : dir_(std::move(dir)) {
        for (const char* kind : {"avatars", "checkin"}) {
            std::filesystem::create_directories(dir_ / kind);
            // Half-written pictures of a server that stopped mid-upload: nobody owns them.
            for (const auto& entry : std::filesystem::directory_iterator(dir_ / kind))
                if (entry.path().extension() == ".tmp") std::filesystem::remove(entry.path());
        }
    }

    bool save(const std::string& name, const std::string& bytes) override {
        auto file = dir_ / name;
        auto tmp = file;
        tmp += ".tmp";
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(fd) == 0;
        close(fd);
        if (ok && std::rename(tmp.c_str(), file.c_str()) == 0) return true;
        unlink(tmp.c_str());
        return false;
    }

    std::optional<std::string> load(const std::string& name) override {
        std::ifstream in(dir_ / name, std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    void remove(const std::string& name) override {
        std::error_code ec;
        std::filesystem::remove(dir_ / name, ec);
    }

  private:
    std::filesystem::path dir_;
};

class Table : public Pictures {
  public:
    explicit Table(Uploads& uploads) : uploads_(uploads) {}
    bool save(const std::string& name, const std::string& bytes) override {
        uploads_.storeFile(name, bytes);
        return true;
    }
    std::optional<std::string> load(const std::string& name) override {
        return uploads_.file(name);
    }
    void remove(const std::string& name) override { uploads_.dropFile(name); }

  private:
    Uploads& uploads_;
};

}  // namespace

std::unique_ptr<Pictures> pictureFolder(const std::filesystem::path& dir) {
    return std::make_unique<Folder>(dir);
}

std::unique_ptr<Pictures> pictureTable(Uploads& uploads) {
    return std::make_unique<Table>(uploads);
}

}  // namespace qimu
