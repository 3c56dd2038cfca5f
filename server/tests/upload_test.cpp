// Picture uploads over HTTP against the real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "server_process.h"

namespace qimu::test {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(200, '\1');
const std::string kJpeg = std::string("\xff\xd8\xff\xe0", 4) + std::string(300, '\2');
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(100, '\3');

// Percent-encodes every byte outside the unreserved set, as encodeURIComponent does.
std::string encodeQuery(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

class Upload : public ::testing::Test {
  protected:
    Reply upload(const std::string& path, const std::string& bytes, const std::string& mime,
                 const std::string& token) const {
        return server.send("POST", path, bytes, mime, token);
    }
    // The bytes served at a server-relative path, or nothing when it is not served.
    std::optional<std::string> fetch(const std::string& path, std::string* type = nullptr) const {
        auto res = server.client().Get(path);
        if (!res || res->status != 200) return std::nullopt;
        if (type) *type = res->get_header_value("Content-Type");
        return res->body;
    }

    TempDir data;
    ServerProcess server{data.path()};
    std::string token = server.anonymousToken();
};

TEST_F(Upload, StoresAndServesTheThreeImageTypes) {
    struct Case {
        const char* endpoint;
        const std::string& bytes;
        const char* mime;
        const char* prefix;
    };
    for (const Case& c :
         {Case{"/api/upload/avatar", kPng, "image/png", "/uploads/avatars/"},
          Case{"/api/upload/checkin-photo", kJpeg, "image/jpeg", "/uploads/checkin/"},
          Case{"/api/upload/checkin-photo", kWebp, "image/webp", "/uploads/checkin/"}}) {
        auto r = upload(c.endpoint, c.bytes, c.mime, token);
        ASSERT_EQ(r.body["ok"], true) << c.mime << r.body;
        std::string path = r.body["path"];
        EXPECT_EQ(path.rfind(c.prefix, 0), 0u) << path;
        std::string type;
        EXPECT_EQ(fetch(path, &type), c.bytes) << path;
        EXPECT_EQ(type, c.mime);
        // The name is the server's, never taken from the request.
        EXPECT_EQ(path.find(".."), std::string::npos);
    }
}

TEST_F(Upload, RefusesOtherTypesEmptyAndOversizedBodies) {
    struct Case {
        std::string bytes;
        const char* mime;
        int status;
    };
    for (const Case& c :
         {Case{"GIF89a...", "image/gif", 415}, Case{"<svg onload=alert(1)>", "image/svg+xml", 415},
          Case{"<html><script></script>", "image/png", 415},  // lies about type
          Case{kPng, "image/jpeg", 415},                      // mismatch
          Case{kPng, "text/html", 415}, Case{"", "image/png", 400},
          Case{kPng + std::string(9 * 1024 * 1024, '\0'), "image/png", 413}}) {
        auto r = upload("/api/upload/avatar", c.bytes, c.mime, token);
        EXPECT_EQ(r.status, c.status) << c.mime << " " << c.bytes.size();
        EXPECT_EQ(r.body["ok"], false);
        EXPECT_TRUE(r.body["message"].is_string());
    }
    // A raw upload without a picture type is judged by its bytes.
    EXPECT_EQ(upload("/api/upload/avatar", kPng, "application/octet-stream", token).body["ok"],
              true);
}

TEST_F(Upload, OldRemovesOnlyTheCallersOwnFile) {
    std::string first =
        upload("/api/upload/checkin-photo", kJpeg, "image/jpeg", token).body["path"];
    auto second = upload("/api/upload/checkin-photo?old=" + encodeQuery(first + "?v=2"), kJpeg,
                         "image/jpeg", token);
    ASSERT_EQ(second.body["ok"], true);
    EXPECT_EQ(second.body["oldRemoved"], true);
    EXPECT_FALSE(fetch(first));
    EXPECT_TRUE(fetch(second.body["path"]));

    // Another account's file, and paths that try to leave the uploads folder, stay untouched;
    // the new picture is still stored.
    std::string other = server.anonymousToken();
    std::string theirs = upload("/api/upload/avatar", kPng, "image/png", other).body["path"];
    std::ofstream(data.path() / "uploads" / "keep.png") << "x";
    for (const std::string& old :
         {theirs, std::string("/uploads/../secret.key"),
          std::string("/uploads/avatars/../../qimu.db"), std::string("/uploads/keep.png"),
          std::string("../../secret.key"), std::string("/etc/passwd")}) {
        auto r = upload("/api/upload/avatar?old=" + encodeQuery(old), kPng, "image/png", token);
        EXPECT_EQ(r.body["ok"], true) << old;
        EXPECT_EQ(r.body["oldRemoved"], false) << old;
    }
    EXPECT_EQ(fetch(theirs), kPng);
    if (!onPostgres())  // there no file of the server's is in the folder
        for (const char* f : {"secret.key", "qimu.db", "uploads/keep.png"}) {
            EXPECT_TRUE(std::filesystem::exists(data.path() / f)) << f;
        }
}

// Each avatar upload deletes the account's avatars older than its three newest; another
// account's avatar and the account's check-in photos stay.
TEST_F(Upload, ReapsAvatarsBeyondTheNewestThree) {
    std::string other = server.anonymousToken();
    std::string theirs = upload("/api/upload/avatar", kPng, "image/png", other).body["path"];
    std::string photo =
        upload("/api/upload/checkin-photo", kJpeg, "image/jpeg", token).body["path"];
    std::vector<std::string> mine;
    for (int i = 0; i < 5; ++i)
        mine.push_back(upload("/api/upload/avatar", kPng, "image/png", token).body["path"]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(fetch(mine[i]).has_value(), i >= 2) << i;
    EXPECT_EQ(fetch(theirs), kPng);
    EXPECT_EQ(fetch(photo), kJpeg);
    std::int64_t files = 0;
    if (onPostgres())
        files = openDatabase(data.path())
                    ->scalar("SELECT count(*) FROM upload_files WHERE name LIKE 'avatars/%'");
    else
        for ([[maybe_unused]] const auto& f :
             std::filesystem::directory_iterator(data.path() / "uploads" / "avatars"))
            ++files;
    EXPECT_EQ(files, 4);  // three of this account, one of the other
}

TEST_F(Upload, ServesNothingOutsideTheStoredPictures) {
    std::ofstream(data.path() / "uploads" / "avatars" / "notes.txt") << "private";
    for (const char* path :
         {"/uploads/../secret.key", "/uploads/%2e%2e/secret.key", "/uploads/avatars/notes.txt",
          "/uploads/avatars/", "/qimu.db", "/uploads/avatars/..%2f..%2fsecret.key"})
        EXPECT_FALSE(fetch(path)) << path;
}

// A server stopped mid-upload leaves a half-written file; the next start removes it. A data
// folder the operator made keeps the mode the operator gave it.
TEST(UploadStart, RemovesHalfWrittenFilesAndKeepsTheFolderMode) {
    if (onPostgres()) GTEST_SKIP() << "pictures live in the database";
    TempDir data;
    auto dir = data.path() / "data";
    std::filesystem::create_directories(dir / "uploads" / "checkin");
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec);
    auto leftover = dir / "uploads" / "checkin" / "0123456789abcdef0123456789abcdef.png.tmp";
    std::ofstream(leftover) << "half";
    ServerProcess server(dir);
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec);
}

}  // namespace
}  // namespace qimu::test
