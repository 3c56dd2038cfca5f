#include "core/commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/bridge.h"
#include "fake_shell.h"

namespace qimu::testing {
namespace {

namespace fs = std::filesystem;

struct CommandsTest : ::testing::Test {
    FakeShell shell;
    FakeSecrets secrets;
    FakeGrabber grabber;
    ExportPaths exportPaths;
    fs::path mirrorFolder =
        fs::temp_directory_path() / ("qimu-commands-" + std::to_string(::getpid()));
    MirrorFile mirror{(mirrorFolder / "mirror.bin").string(),
                      [this](std::function<void()> task) { shell.runOnMain(std::move(task)); }};
    QuitHandshake quitting{shell};
    Commands commands{shell, secrets, grabber, exportPaths, mirror, quitting};
    Bridge bridge{shell, commands, exportPaths, "k3y"};

    ~CommandsTest() override { fs::remove_all(mirrorFolder); }

    // As the main page calls them.
    void invoke(const std::string& command, const Json& args, Reply reply) {
        const BridgeSource main{"main", "qimu://app/index.html", "qimu://app/index.html"};
        bridge.handle(
            main,
            Json{{"key", "k3y"}, {"op", "invoke"}, {"command", command}, {"args", args}}.dump(),
            std::move(reply));
    }
    Result call(const std::string& command, const Json& args) {
        Captured captured;
        invoke(command, args, captured.reply());
        EXPECT_EQ(captured.calls, 1) << command;
        return captured.result.value_or(Result::failure("no answer"));
    }
    // For commands answered from a worker thread.
    Result callAndWait(const std::string& command, const Json& args) {
        Captured captured;
        invoke(command, args, captured.reply());
        for (int i = 0; i < 2000 && captured.calls == 0; ++i) {
            if (shell.runMainTasks() == 0) ::usleep(5000);
        }
        EXPECT_EQ(captured.calls, 1) << command;
        return captured.result.value_or(Result::failure("no answer"));
    }
};

TEST_F(CommandsTest, MissingOrMistypedArgumentsAreRefusedBeforeRunning) {
    const std::pair<const char*, Json> cases[] = {
        {"secure_get", Json::object()},
        {"secure_get", {{"key", 1}}},
        {"secure_set", {{"key", "k"}}},
        {"secure_set", {{"key", "k"}, {"value", nullptr}}},
        {"secure_delete", Json::array()},
        {"open_external", {{"url", true}}},
        {"write_export_file", {{"path", "/tmp/x"}}},
        {"write_export_file", {{"path", "/tmp/x"}, {"contents", 5}}},
        {"mirror_write", Json::object()},
        {"mirror_write", {{"contents", Json::object()}}},
        {"mirror_piece", {{"contents", "x"}, {"series", "s"}, {"index", 0}}},
        {"secure_get", "key"},
    };
    for (const auto& [command, args] : cases) {
        const Result r = call(command, args);
        EXPECT_FALSE(r.ok) << command << " " << args.dump();
        EXPECT_TRUE(r.error.starts_with(std::string("命令 ") + command + " 的参数无效："))
            << r.error;
    }
    EXPECT_TRUE(secrets.items.empty());
    EXPECT_TRUE(shell.spawned.empty());
}

TEST_F(CommandsTest, UnknownCommandIsAnError) {
    EXPECT_EQ(call("rm_rf", Json::object()).error, "未知的命令：rm_rf");
}

TEST_F(CommandsTest, SecureStorageRoundTrip) {
    EXPECT_EQ(call("secure_get", {{"key", "cloud-token"}}).value, Json());  // never stored: null
    EXPECT_TRUE(call("secure_set", {{"key", "cloud-token"}, {"value", "令牌-1"}}).ok);
    EXPECT_EQ(call("secure_get", {{"key", "cloud-token"}}).value, Json("令牌-1"));
    EXPECT_TRUE(call("secure_set", {{"key", "cloud-token"}, {"value", ""}}).ok);  // empty deletes
    EXPECT_FALSE(secrets.items.contains("cloud-token"));
    EXPECT_EQ(call("secure_get", {{"key", "cloud-token"}}).value, Json());
    EXPECT_TRUE(call("secure_delete", {{"key", "cloud-token"}}).ok);  // missing item: success
}

TEST_F(CommandsTest, SecureStorageFailuresCarryTheirPrefix) {
    using S = SecretOutcome::Status;
    struct Case {
        S status;
        const char* command;
        Json args;
        const char* expected;
    } cases[] = {
        {S::Unavailable, "secure_get", {{"key", "k"}}, "无法访问安全存储：down"},
        {S::Unavailable, "secure_set", {{"key", "k"}, {"value", "v"}}, "无法访问安全存储：down"},
        {S::Unavailable, "secure_delete", {{"key", "k"}}, "无法访问安全存储：down"},
        {S::Failed, "secure_get", {{"key", "k"}}, "读取安全存储失败：down"},
        {S::Failed, "secure_set", {{"key", "k"}, {"value", "v"}}, "写入安全存储失败：down"},
        {S::Failed, "secure_set", {{"key", "k"}, {"value", ""}}, "清除凭据失败：down"},
        {S::Failed, "secure_delete", {{"key", "k"}}, "删除凭据失败：down"},
    };
    for (const auto& c : cases) {
        secrets.forced = SecretOutcome{c.status, "down"};
        EXPECT_EQ(call(c.command, c.args).error, c.expected) << c.command << c.args.dump();
    }
}

TEST_F(CommandsTest, OpenExternalChecksPrefixesExactly) {
    for (const char* url : {"HTTP://example.com", "Https://example.com", "file:///etc/passwd",
                            "javascript:alert(1)", " https://example.com", "ftp://x", ""}) {
        EXPECT_EQ(call("open_external", {{"url", url}}).error, "不支持的链接类型") << url;
    }
    EXPECT_TRUE(shell.spawned.empty());
    for (const char* url : {"http://a", "https://a/b?c=d", "tel:123", "mailto:"})
        EXPECT_TRUE(call("open_external", {{"url", url}}).ok) << url;
    ASSERT_EQ(shell.spawned.size(), 4u);
    EXPECT_EQ(shell.spawned[3], (std::vector<std::string>{"xdg-open", "mailto:"}));
}

TEST_F(CommandsTest, MailLinksKeepOnlySubjectAndBody) {
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:", "mailto:"},
        {"mailto:a@b.cn", "mailto:a@b.cn"},
        {"mailto:a@b.cn?subject=%E5%8F%8D%E9%A6%88&body=hi",
         "mailto:a@b.cn?subject=%E5%8F%8D%E9%A6%88&body=hi"},
        {"mailto:a@b.cn?attach=/etc/passwd", "mailto:a@b.cn"},
        {"mailto:a@b.cn?attach=/etc/passwd&subject=x", "mailto:a@b.cn?subject=x"},
        {"mailto:a@b.cn?Subject=x&ATTACH=~/.ssh/id_rsa&attachment=y&cc=c@d&bcc=e@f&BODY=y",
         "mailto:a@b.cn?Subject=x&BODY=y"},
        {"mailto:a@b.cn?%61ttach=/etc/passwd&body=y", "mailto:a@b.cn?body=y"},
        {"mailto:a@b.cn?subject=x#&attach=/etc/passwd", "mailto:a@b.cn?subject=x"},
        {"mailto:a@b.cn?&&subject&attach", "mailto:a@b.cn?subject"},
    };
    for (const auto& [url, expected] : cases) {
        shell.spawned.clear();
        ASSERT_TRUE(call("open_external", {{"url", url}}).ok) << url;
        EXPECT_EQ(shell.spawned.at(0), (std::vector<std::string>{"xdg-open", expected})) << url;
    }
    shell.spawned.clear();
    const char* web = "https://example.com/?attach=x&subject=y";
    ASSERT_TRUE(call("open_external", {{"url", web}}).ok);
    EXPECT_EQ(shell.spawned.at(0).at(1), web) << "other links are passed as given";
}

TEST_F(CommandsTest, MirrorCommandsKeepTheCopy) {
    EXPECT_EQ(callAndWait("mirror_read", Json::object()).value, Json());
    const auto before = std::chrono::system_clock::now();
    const Result written = callAndWait("mirror_write", {{"contents", "{\"todos\":[\"栖木\"]}"}});
    ASSERT_TRUE(written.ok) << written.error;
    const auto savedAt = written.value.at("savedAt").get<std::int64_t>();
    EXPECT_GE(
        savedAt,
        std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());
    EXPECT_EQ(callAndWait("mirror_read", Json()).value,
              (Json{{"contents", "{\"todos\":[\"栖木\"]}"}, {"savedAt", savedAt}}));
}

TEST_F(CommandsTest, MirrorCopyInPiecesIsWrittenWholeOnceTheLastArrives) {
    const auto piece = [](const char* series, int index, bool last, const char* text) {
        return Json{{"contents", text}, {"series", series}, {"index", index}, {"last", last}};
    };
    ASSERT_TRUE(callAndWait("mirror_write", {{"contents", "旧"}}).ok);
    // A page reloaded in the middle of a copy: its first piece is dropped by the next copy.
    EXPECT_EQ(call("mirror_piece", piece("a", 0, false, "丢")).value, (Json{{"pieces", 1}}));
    EXPECT_EQ(call("mirror_piece", piece("b", 0, false, "{\"todos\":[\"栖")).value,
              (Json{{"pieces", 1}}));
    EXPECT_EQ(call("mirror_piece", piece("b", 1, false, "木\",")).value, (Json{{"pieces", 2}}));
    EXPECT_EQ(callAndWait("mirror_read", Json()).value.at("contents"), "旧")
        << "not before the last";
    ASSERT_TRUE(callAndWait("mirror_piece", piece("b", 2, true, "\"待办\"]}")).ok);
    EXPECT_EQ(callAndWait("mirror_read", Json()).value.at("contents"),
              "{\"todos\":[\"栖木\",\"待办\"]}");

    // A piece out of order or of another copy is refused and the copy dropped: the file stays.
    const Json wrong[] = {piece("c", 1, true, "x"), piece("d", 0, false, "y"),
                          piece("e", 1, true, "z"), piece("d", 1, true, "w")};
    const char* answers[] = {"写入本机副本失败：分段不连续", nullptr,
                             "写入本机副本失败：分段不连续", "写入本机副本失败：分段不连续"};
    for (size_t i = 0; i < std::size(wrong); ++i) {
        const Result r = call("mirror_piece", wrong[i]);
        if (answers[i])
            EXPECT_EQ(r.error, answers[i]) << wrong[i].dump();
        else
            EXPECT_TRUE(r.ok) << wrong[i].dump();
    }
    EXPECT_EQ(callAndWait("mirror_read", Json()).value.at("contents"),
              "{\"todos\":[\"栖木\",\"待办\"]}");
}

TEST_F(CommandsTest, OpenExternalReportsSpawnFailure) {
    shell.spawnError = "No such file";
    EXPECT_EQ(call("open_external", {{"url", "https://a"}}).error, "打开失败：No such file");
}

struct ExportTest : CommandsTest {
    fs::path dir = fs::temp_directory_path() / ("qimu-export-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ExportTest, ReplacesWholeFileAndWritesEmptyOnes) {
    const fs::path file = dir / "qimu-export-2024-05-01.csv";
    std::ofstream(file) << std::string(10000, 'x');
    exportPaths.grant(file);
    ASSERT_TRUE(call("write_export_file", {{"path", file}, {"contents", "标题,日期\n"}}).ok);
    EXPECT_EQ(read(file), "标题,日期\n");
    ASSERT_TRUE(call("write_export_file", {{"path", file}, {"contents", ""}}).ok);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(ExportTest, WritesLargeContentsCompletely) {
    const fs::path file = dir / "big.csv";
    exportPaths.grant(file);
    const std::string big(8 << 20, 'a');
    ASSERT_TRUE(call("write_export_file", {{"path", file}, {"contents", big}}).ok);
    EXPECT_EQ(fs::file_size(file), big.size());
}

TEST_F(ExportTest, RefusesPathsTheSaveDialogDidNotReturn) {
    const fs::path file = dir / "elsewhere.csv";
    const Result r = call("write_export_file", {{"path", file}, {"contents", "x"}});
    EXPECT_TRUE(r.error.starts_with("写入失败：")) << r.error;
    EXPECT_GT(r.error.size(), std::string("写入失败：").size());
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ExportTest, OperatingSystemFailuresAreDescribed) {
    exportPaths.grant(dir);  // a folder cannot be opened for writing
    const Result r = call("write_export_file", {{"path", dir}, {"contents", "x"}});
    EXPECT_TRUE(r.error.starts_with("写入失败：")) << r.error;
    EXPECT_NE(r.error, "写入失败：");
}

TEST_F(CommandsTest, ResetShortcutsReportsAndStatusAsksAfresh) {
    grabber.takenByOthers["4+n"] = "held";
    const Result reset = call("reset_shortcuts", Json::object());
    EXPECT_EQ(reset.value[1], (Json{{"key", "Alt+N"}, {"ok", false}, {"reason", "held"}}));
    const Result status = call("shortcut_status", Json());
    EXPECT_EQ(status.value[1], (Json{{"key", "Alt+N"}, {"ok", false}, {"reason", ""}}));
    EXPECT_EQ(status.value[0]["ok"], true);
}

}  // namespace
}  // namespace qimu::testing
