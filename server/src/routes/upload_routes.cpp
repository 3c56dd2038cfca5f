// /api/upload/* stores pictures under names the server picks; /uploads/* serves them.
#include <cctype>
#include <regex>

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

// Removes the caller's own earlier file named by `old`; anything else is left alone.
bool removeOld(Context& ctx, const std::string& uid, std::string old) {
    old = old.substr(0, old.find('?'));  // a version query may follow the path
    std::smatch m;
    if (!std::regex_match(old, m, kStoredPath)) return false;
    std::string key = m[1].str() + "/" + m[2].str();
    if (!ctx.db.uploads.remove(key, uid)) return false;
    ctx.pictures->remove(key);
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
    std::string key = std::string(folder) + "/" + name;
    if (!ctx.pictures->save(key, req.body))
        return refuse(res, 500, "STORAGE_FAILED", "图片保存失败，请稍后再试");
    try {
        ctx.db.uploads.add(key, a->uid, nowMs());
    } catch (...) {
        ctx.pictures->remove(key);  // a file nobody owns could never be cleaned up
        throw;
    }

    bool oldRemoved = req.has_param("old") && removeOld(ctx, a->uid, req.get_param_value("old"));
    if (std::string(folder) == "avatars") {
        for (const auto& old : ctx.db.uploads.reap(folder, a->uid, kKeptAvatars))
            ctx.pictures->remove(old);
    }
    reply(res, {{"ok", true},
                {"path", "/uploads/" + std::string(folder) + "/" + name},
                {"oldRemoved", oldRemoved}});
}

void serveUpload(Context& ctx, const httplib::Request& req, httplib::Response& res) {
    auto bytes = ctx.pictures->load(req.matches[1].str() + "/" + req.matches[2].str());
    if (!bytes) return refuse(res, 404, "NOT_FOUND", "文件不存在");
    std::string ext = req.matches[3].str();
    const char* mime = ext == "png" ? kPng.mime : ext == "jpg" ? kJpeg.mime : kWebp.mime;
    // Names are random and never reused, so a copy never goes stale.
    res.set_header("Cache-Control", "public, max-age=31536000, immutable");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(*bytes, mime);
}

}  // namespace

void addUploadRoutes(httplib::Server& server, Context& ctx) {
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
