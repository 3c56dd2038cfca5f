// /api/upload/* stores pictures under names the server picks; /uploads/* serves them.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "http.h"
#include "routes/routes.h"

namespace qimu {

namespace {

struct ImageType {
    const char* mime;
    const char* ext;
};

constexpr ImageType kPng{"image/png", "png"};
constexpr ImageType kJpeg{"image/jpeg", "jpg"};
constexpr ImageType kWebp{"image/webp", "webp"};

// The picture type the bytes really have; the declared type alone is not trusted, so nothing
// but these three pictures is ever served back.
const ImageType* sniff(const std::string& b) {
    if (b.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return &kPng;
    if (b.rfind("\xff\xd8\xff", 0) == 0) return &kJpeg;
    if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
        return &kWebp;
    return nullptr;
}

std::string mediaType(const std::string& contentType) {
    std::string t = contentType.substr(0, contentType.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t == "image/jpg" ? "image/jpeg" : t;
}

// Avatars an account keeps: the one in use and a couple before it, which other devices may
// still show until they sync. Older ones are deleted with each new upload. Check-in photos are
// not reaped, since every check-in may keep its own; the upload quotas bound them.
constexpr int kKeptAvatars = 3;

// Folder, stored name and extension of a path this server handed out.
const std::regex kStoredPath(R"(^/uploads/(avatars|checkin)/([0-9a-f]{32}\.(png|jpg|webp))$)");

bool writeFileDurably(const std::filesystem::path& file, const std::string& bytes) {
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

// Removes the caller's own earlier file named by `old`; anything else is left alone.
bool removeOld(Context& ctx, const std::string& uid, std::string old) {
    old = old.substr(0, old.find('?'));  // a version query may follow the path
    std::smatch m;
    if (!std::regex_match(old, m, kStoredPath)) return false;
    std::string key = m[1].str() + "/" + m[2].str();
    if (!ctx.db.uploads.remove(key, uid)) return false;
    std::error_code ec;
    std::filesystem::remove(ctx.uploadsDir / m[1].str() / m[2].str(), ec);
    return true;
}

void upload(Context& ctx, const char* folder, Call& c) {
    const httplib::Request& req = c.req;
    httplib::Response& res = c.res;
    const Account* a = &c.account;
    if (req.body.size() > ctx.limits.imageBytes)
        return refuse(
            res, 413, "PAYLOAD_TOO_LARGE",
            "图片太大（上限 " + std::to_string(ctx.limits.imageBytes / (1024 * 1024)) + " MB）");
    if (req.body.empty()) return refuse(res, 400, "EMPTY_UPLOAD", "图片内容为空");
    if (!withinLimits(res, {{ctx.abuse.uploadsByAccount, a->uid},
                            {ctx.abuse.uploadBytesByAccount, a->uid,
                             static_cast<std::int64_t>(req.body.size())}}))
        return;
    std::string declared = mediaType(req.get_header_value("Content-Type"));
    const ImageType* type = sniff(req.body);
    if (!type || (declared != type->mime && declared != "application/octet-stream"))
        return refuse(res, 415, "UNSUPPORTED_TYPE", "只支持 PNG、JPEG 或 WebP 图片");

    std::string name = randomHex(16) + "." + type->ext;
    auto file = ctx.uploadsDir / folder / name;
    if (!writeFileDurably(file, req.body))
        return refuse(res, 500, "STORAGE_FAILED", "图片保存失败，请稍后再试");
    try {
        ctx.db.uploads.add(std::string(folder) + "/" + name, a->uid, nowMs());
    } catch (...) {
        std::filesystem::remove(file);  // a file nobody owns could never be cleaned up
        throw;
    }

    bool oldRemoved = req.has_param("old") && removeOld(ctx, a->uid, req.get_param_value("old"));
    if (std::string(folder) == "avatars") {
        std::error_code ec;
        for (const auto& old : ctx.db.uploads.reap(folder, a->uid, kKeptAvatars))
            std::filesystem::remove(ctx.uploadsDir / old, ec);
    }
    reply(res, {{"ok", true},
                {"path", "/uploads/" + std::string(folder) + "/" + name},
                {"oldRemoved", oldRemoved}});
}

void serveUpload(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    std::ifstream in(ctx.uploadsDir / req.matches[1].str() / req.matches[2].str(),
                     std::ios::binary);
    if (!in) return refuse(res, 404, "NOT_FOUND", "文件不存在");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string ext = req.matches[3].str();
    const char* mime = ext == "png" ? kPng.mime : ext == "jpg" ? kJpeg.mime : kWebp.mime;
    // Names are random and never reused, so a copy never goes stale.
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(bytes.str(), mime);
}

}  // namespace

void addUploadRoutes(httplib::Server& server, Context& ctx) {
    for (const char* folder : {"avatars", "checkin"}) {
        std::filesystem::create_directories(ctx.uploadsDir / folder);
        // Half-written pictures of a server that stopped mid-upload: nobody owns them.
        for (const auto& entry : std::filesystem::directory_iterator(ctx.uploadsDir / folder))
            if (entry.path().extension() == ".tmp") std::filesystem::remove(entry.path());
    }
    // The picture is the raw body, checked by upload() itself.
    for (auto [path, folder] : {std::pair{"/api/upload/checkin-photo", "checkin"},
                                std::pair{"/api/upload/avatar", "avatars"}})
        server.Post(path, endpoint(ctx, {Access::Identity},
                                   [&ctx, folder](Call& c) { upload(ctx, folder, c); }));
    server.Get(
        R"(/uploads/(avatars|checkin)/([0-9a-f]{32}\.(png|jpg|webp)))",
        [&](const httplib::Request& req, httplib::Response& res) { serveUpload(ctx, req, res); });
}

}  // namespace qimu
