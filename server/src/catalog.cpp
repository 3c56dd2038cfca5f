#include "catalog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "holidays.h"

namespace qimu {

namespace {

using nlohmann::json;

// File descriptor that closes itself.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

std::int64_t integerOr(const json& object, const char* key, std::int64_t fallback) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    double d = it->get<double>();
    return d == static_cast<double>(static_cast<std::int64_t>(d)) ? static_cast<std::int64_t>(d)
                                                                  : fallback;
}

bool trueOnly(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Bounds that keep an operator's typo from overflowing the arithmetic on points and days.
constexpr std::int64_t kMaxAmount = 1'000'000'000;
constexpr std::int64_t kMaxDays = 36500;

const json& inner(const json& section, const char* key) {
    static const json empty = json::object();
    auto it = section.find(key);
    return it != section.end() && it->is_object() ? *it : empty;
}

}  // namespace

Catalog::Catalog(std::filesystem::path file)
    : file_(std::move(file)),
      stamp_(stampOf(file_)),
      sections_(std::make_shared<const json>(load(file_))) {}

Catalog::Stamp Catalog::stampOf(const std::filesystem::path& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return {};
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, st.st_size};
}

json Catalog::load(const std::filesystem::path& file) {
    json catalog = defaults();
    std::ifstream in(file);
    if (!in) return catalog;
    auto custom = json::parse(in, nullptr, false);
    if (custom.is_discarded() || !custom.is_object())
        throw std::runtime_error(file.string() + " is not a JSON object");
    for (auto& [section, value] : custom.items()) {
        if (!value.is_object())
            throw std::runtime_error(file.string() + ": section \"" + section +
                                     "\" must be an object");
        // The one section whose content the server checks: the apps mark days by it.
        if (section == "holidays") checkHolidaySection(value);
        catalog[section] = value;
    }
    return catalog;
}

std::shared_ptr<const json> Catalog::sections() {
    // A stat per call: catalogue reads are rare next to their network cost.
    Stamp now = stampOf(file_);
    std::lock_guard lock(mutex_);
    if (now == stamp_ && !racy_) return sections_;
    // A file changed twice within the file system's clock tick can keep its size and time
    // (and a reused inode number): read it on every call while its time is that recent.
    auto wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    racy_ = wallNs - now.mtimeNs < 2'000'000'000LL;
    stamp_ = now;
    try {
        auto fresh = std::make_shared<const json>(load(file_));
        if (*fresh != *sections_) std::fprintf(stderr, "[catalog] read %s\n", file_.c_str());
        sections_ = std::move(fresh);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[catalog] kept the previous content: %s\n", e.what());
    }
    return sections_;
}

json Catalog::updateSection(const std::filesystem::path& file, const std::string& name,
                            const std::function<json(json)>& change) {
    auto lockPath = file;
    lockPath += ".lock";
    Fd lock{open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    if (lock.fd < 0 || flock(lock.fd, LOCK_EX) != 0)
        throw std::runtime_error("cannot lock " + lockPath.string());

    json content = json::object();
    if (std::ifstream in(file); in) {
        content = json::parse(in, nullptr, false);
        if (content.is_discarded() || !content.is_object())
            throw std::runtime_error(file.string() + " is not a JSON object; fix it by hand first");
    }
    json current = content.contains(name) ? content[name] : defaults().value(name, json::object());
    json value = change(std::move(current));
    content[name] = value;
    std::string text = content.dump(2) + "\n";

    auto tmp = file;
    tmp += ".tmp";
    {
        Fd out{open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
        if (out.fd < 0 || write(out.fd, text.data(), text.size()) != ssize_t(text.size()) ||
            fsync(out.fd) != 0)
            throw std::runtime_error("cannot write " + tmp.string());
    }
    if (std::rename(tmp.c_str(), file.c_str()) != 0)
        throw std::runtime_error("cannot replace " + file.string());
    Fd dir{open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0) fsync(dir.fd);
    return value;
}

PointsConfig pointsConfig(const json& section) {
    const json& c = inner(section, "config");
    return {trueOnly(c, "enabled"),
            std::clamp<std::int64_t>(integerOr(c, "exchangeRate", 0), 0, kMaxAmount)};
}

InviteCampaign inviteCampaign(const json& section) {
    const json& c = inner(section, "invite");
    auto amount = [&](const char* key, std::int64_t max) {
        return std::clamp<std::int64_t>(integerOr(c, key, 0), 0, max);
    };
    return {trueOnly(c, "enabled"), amount("inviterDays", kMaxDays),
            amount("inviterPoints", kMaxAmount), amount("newUserDays", kMaxDays),
            amount("newUserWindowDays", kMaxDays)};
}

}  // namespace qimu
