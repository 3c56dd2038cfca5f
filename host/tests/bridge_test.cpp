#include "core/bridge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/window_policy.h"
#include "fake_shell.h"

namespace qimu::testing {
namespace {

const BridgeSource kMain{"main", "qimu://app/index.html", "qimu://app/index.html"};
const BridgeSource kBall{"ball", "qimu://app/ball.html", "qimu://app/ball.html"};

struct BridgeTest : ::testing::Test {
    FakeShell shell;
    FakeSecrets secrets;
    FakeGrabber grabber;
    ExportPaths exportPaths;
    MirrorFile mirror{shell.dataDirectory() + "/mirror.bin",
                      [this](std::function<void()> task) { shell.runOnMain(std::move(task)); }};
    QuitHandshake quitting{shell};
    Commands commands{shell, secrets, grabber, exportPaths, mirror, quitting};
    Bridge bridge{shell, commands, exportPaths, "k3y"};

    BridgeTest() { shell.windows["main"] = {}; }

    Result send(std::string_view raw, const BridgeSource& source = kMain) {
        Captured captured;
        bridge.handle(source, raw, captured.reply());
        EXPECT_EQ(captured.calls, 1) << raw;
        return captured.result.value_or(Result::failure("no answer"));
    }
    Result op(const std::string& name, const Json& args, Bridge* via = nullptr,
              const BridgeSource& source = kMain) {
        const std::string raw = Json{{"key", "k3y"}, {"op", name}, {"args", args}}.dump();
        if (!via) return send(raw, source);
        Captured captured;
        via->handle(source, raw, captured.reply());
        return *captured.result;
    }
    Result invoke(const std::string& command, const Json& args, const BridgeSource& source) {
        return send(
            Json{{"key", "k3y"}, {"op", "invoke"}, {"command", command}, {"args", args}}.dump(),
            source);
    }
};

TEST_F(BridgeTest, MalformedMessagesGetAnErrorString) {
    for (const char* raw : {"", "{", "[]", "42", R"({"key":"k3y"})", R"({"key":"k3y","op":7})",
                            R"({"key":"k3y","op":"invoke"})",
                            R"({"key":"k3y","op":"invoke","command":"secure_get","args":[]})"}) {
        const Result r = send(raw);
        EXPECT_FALSE(r.ok) << raw;
        EXPECT_FALSE(r.error.empty()) << raw;
    }
}

TEST_F(BridgeTest, MessagesFromOutsideTheAppAreRefused) {
    const std::string good = R"({"key":"k3y","op":"app.getVersion"})";
    EXPECT_EQ(send(good).value, "0.2.8");
    EXPECT_EQ(send(R"({"key":"nope","op":"app.getVersion"})").error, "拒绝访问：消息来源无法验证");
    EXPECT_EQ(send(R"({"op":"app.getVersion"})").error, "拒绝访问：消息来源无法验证");
    for (const char* uri : {"https://evil.example/", "qimu://app.evil/x", "qimu://apps/", "",
                            "about:blank", "qimu://app"}) {
        EXPECT_EQ(send(good, {"main", uri, uri}).error, "拒绝访问：页面不属于本应用") << uri;
        // A frame inside our own page that shows something else is refused as well.
        EXPECT_EQ(send(good, {"main", kMain.pageUri, uri}).error, "拒绝访问：页面不属于本应用")
            << uri;
    }
    EXPECT_TRUE(send(good, {"main", kMain.pageUri, "qimu://app/frame.html"}).ok);
}

TEST_F(BridgeTest, UnknownAndUngrantedOperationsAreRefused) {
    EXPECT_EQ(op("window.setFullscreen", {{"label", "main"}}).error,
              "未知的操作：window.setFullscreen");
    EXPECT_EQ(op("hotkey.register", {{"accelerator", "Alt+X"}}).error,
              "未知的操作：hotkey.register");

    const RightsTable showOnly = {
        {"main",
         {.everything = false, .allowed = {"window.show"}, .otherWindows = true, .events = {}}}};
    Bridge restricted{shell, commands, exportPaths, "k3y", showOnly};
    EXPECT_EQ(op("window.hide", {{"label", "main"}}, &restricted).error,
              "未授权的操作：window.hide");
    EXPECT_TRUE(op("window.show", {{"label", "main"}}, &restricted).ok);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"dock:1", "show:main"}));
}

TEST_F(BridgeTest, EachWindowHasItsOwnRights) {
    shell.windows["ball"] = {};
    const BridgeSource stranger{"other", "qimu://app/index.html", "qimu://app/index.html"};
    struct Case {
        const BridgeSource& source;
        const char* op;
        Json args;
        const char* error;  // nullptr: allowed
    } cases[] = {
        // The ball: events, and moving its own window.
        {kBall,
         "event.emit",
         {{"name", "qm:ball-open-main"}, {"payload", Json::object()}},
         nullptr},
        {kBall,
         "event.emit",
         {{"name", "qm:hotkey"}, {"payload", "quick-task"}},
         "未授权的事件：qm:hotkey"},
        {kBall, "event.emit", {{"name", "qm:ball"}}, "未授权的事件：qm:ball"},
        {kBall, "event.listen", {{"name", "qm:ball"}}, nullptr},
        {kBall, "event.unlisten", {{"name", "qm:ball"}}, nullptr},
        {kBall, "window.startDragging", {{"label", "ball"}}, nullptr},
        {kBall,
         "window.startDragging",
         {{"label", "main"}},
         "未授权的操作：window.startDragging（只能操作本窗口）"},
        {kBall, "window.show", {{"label", "main"}}, "未授权的操作：window.show"},
        {kBall,
         "window.setSize",
         {{"label", "ball"}, {"width", 9}, {"height", 9}},
         "未授权的操作：window.setSize"},
        {kBall, "window.list", Json::object(), "未授权的操作：window.list"},
        {kBall, "event.emitTo", {{"target", "main"}, {"name", "x"}}, "未授权的操作：event.emitTo"},
        {kBall, "webview.create", {{"label", "x"}}, "未授权的操作：webview.create"},
        {kBall, "dialog.save", Json::object(), "未授权的操作：dialog.save"},
        {kBall, "clipboard.readText", Json::object(), "未授权的操作：clipboard.readText"},
        {kBall, "autostart.enable", Json::object(), "未授权的操作：autostart.enable"},
        // The main page keeps everything it uses, on every window.
        {kMain, "window.setSize", {{"label", "ball"}, {"width", 56}, {"height", 56}}, nullptr},
        {kMain, "window.startDragging", {{"label", "main"}}, nullptr},
        {kMain, "clipboard.writeText", {{"text", "t"}}, nullptr},
        {kMain, "event.emit", {{"name", "qm:ball"}, {"payload", {{"count", 1}}}}, nullptr},
        // A window the host does not know gets nothing.
        {stranger, "event.emit", {{"name", "x"}}, "未授权的操作：event.emit"},
        {stranger, "app.getVersion", Json::object(), "未授权的操作：app.getVersion"},
    };
    for (const auto& c : cases) {
        const Result r = op(c.op, c.args, nullptr, c.source);
        if (c.error)
            EXPECT_EQ(r.error, c.error) << c.source.label << " " << c.op;
        else
            EXPECT_TRUE(r.ok) << c.source.label << " " << c.op << ": " << r.error;
    }
    EXPECT_EQ(shell.log, (std::vector<std::string>{"startDragging:ball", "size:ball:56x56",
                                                   "startDragging:main", "clipboard:t"}));
    // Only the ball's own request and the main page's event went out.
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_EQ(std::get<1>(shell.events[0]), "qm:ball-open-main");
    EXPECT_EQ(std::get<1>(shell.events[1]), "qm:ball");
}

std::string readSource(const char* path) {
    std::ifstream in(std::string(QIMU_SOURCE_DIR) + "/" + path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each row of the operation table is found under its name, reaches its own argument decoding from
// the main page, is refused to the ball unless the ball's short list names it and to a window the
// host does not know, and has its face in the injected script (a host command: in the contract).
TEST_F(BridgeTest, EveryOperationOfTheTableIsReachableAsGranted) {
    shell.windows["ball"] = {};
    const BridgeSource stranger{"other", "qimu://app/index.html", "qimu://app/index.html"};
    const std::string script = readSource("host/resources/bridge.js");
    const std::string contract = readSource("docs/host-bridge.md");
    ASSERT_FALSE(script.empty() || contract.empty());
    std::set<std::string, std::less<>> names;
    for (const Operation& operation : operations()) {
        const std::string name(operation.name);
        const bool command = operation.kind == Operation::Kind::Command;
        EXPECT_TRUE(names.insert(name).second) << "listed twice: " << name;
        EXPECT_EQ(name.find('.') == std::string::npos, command) << "named apart: " << name;
        EXPECT_EQ(findOperation(name, command), &operation) << name;
        EXPECT_EQ(findOperation(name, !command), nullptr) << name;

        // Arguments that are no object stop every row at its decoding, after the checks.
        Json message = {{"key", "k3y"}, {"op", name}, {"args", Json::array()}};
        if (command) message.update({{"op", "invoke"}, {"command", name}});
        const std::string what = command ? "命令" : "操作";
        EXPECT_EQ(send(message.dump(), kMain).error,
                  what + " " + name + " 的参数无效：参数必须是对象");
        const bool ballMay = pageRights().at("ball").may(name);
        EXPECT_EQ(send(message.dump(), kBall).error,
                  ballMay ? what + " " + name + " 的参数无效：参数必须是对象"
                          : "未授权的" + what + "：" + name);
        EXPECT_EQ(send(message.dump(), stranger).error, "未授权的" + what + "：" + name);

        // A window's operation is written by its short name there: call("show").
        const bool onWindow = operation.kind == Operation::Kind::Window;
        const std::string face =
            command ? name : "\"" + (onWindow ? name.substr(name.find('.') + 1) : name) + "\"";
        EXPECT_NE((command ? contract : script).find(face), std::string::npos)
            << "no face for " << name;
    }
    for (const auto& name : pageRights().at("ball").allowed)
        EXPECT_TRUE(names.contains(name)) << "the ball's list names no operation: " << name;
    EXPECT_TRUE(shell.log.empty());
    EXPECT_TRUE(shell.events.empty());
}

TEST_F(BridgeTest, HostCommandsRunForTheMainPage) {
    EXPECT_EQ(invoke("no_such_command", Json::object(), kBall).error,
              "未知的命令：no_such_command");
    EXPECT_EQ(invoke("window.show", {{"label", "main"}}, kMain).error, "未知的命令：window.show");
    EXPECT_EQ(op("secure_get", {{"key", "cloud-token"}}).error, "未知的操作：secure_get");
    EXPECT_TRUE(shell.spawned.empty());
    EXPECT_EQ(grabber.unregisterCalls, 0);

    secrets.items["cloud-token"] = "t";
    EXPECT_EQ(invoke("secure_get", {{"key", "cloud-token"}}, kMain).value, "t");
    EXPECT_TRUE(invoke("shortcut_status", Json::object(), kMain).ok);
}

TEST_F(BridgeTest, APageThatShowsTheMainWindowPutsItBackInTheTaskBar) {
    shell.windows["ball"] = {};
    handleCloseRequest(shell, "main");
    shell.log.clear();
    EXPECT_TRUE(op("window.show", {{"label", "main"}}).ok);
    EXPECT_TRUE(op("window.unminimize", {{"label", "main"}}).ok);
    EXPECT_TRUE(op("window.setFocus", {{"label", "main"}}).ok);
    EXPECT_TRUE(op("window.show", {{"label", "ball"}}).ok);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"dock:1", "show:main", "unminimize:main",
                                                   "dock:1", "setFocus:main", "show:ball"}));
}

TEST_F(BridgeTest, WindowOperationsDecodeTheirArguments) {
    EXPECT_TRUE(op("window.setSize", {{"label", "main"}, {"width", 1000}, {"height", 700}}).ok);
    EXPECT_TRUE(op("window.setPosition", {{"label", "main"}, {"x", -5}, {"y", 10}}).ok);
    EXPECT_TRUE(op("window.setAlwaysOnTop", {{"label", "main"}, {"on", true}}).ok);
    EXPECT_TRUE(op("window.close", {{"label", "main"}}).ok);
    EXPECT_EQ(shell.log, (std::vector<std::string>{"size:main:1000x700", "position:main:-5,10",
                                                   "onTop:main:1", "close:main"}));
    shell.log.clear();
    const Json bad[] = {
        {{"label", "main"}, {"width", "1000"}, {"height", 700}},
        {{"label", "main"}, {"width", 0}, {"height", 700}},
        {{"label", "main"}, {"width", 1e12}, {"height", 700}},
        {{"label", 3}, {"width", 10}, {"height", 10}},
        {{"width", 10}, {"height", 10}},
    };
    for (const auto& args : bad) {
        const Result r = op("window.setSize", args);
        EXPECT_TRUE(r.error.starts_with("操作 window.setSize 的参数无效：")) << args.dump();
    }
    EXPECT_EQ(op("window.setAlwaysOnTop", {{"label", "main"}, {"on", 1}}).ok, false);
    EXPECT_EQ(op("window.show", {{"label", "nowhere"}}).error, "窗口不存在：nowhere");
    EXPECT_TRUE(shell.log.empty());
    EXPECT_EQ(op("window.get", {{"label", "nowhere"}}).value, Json());
    EXPECT_EQ(op("window.get", {{"label", "main"}}).value, "main");
}

TEST_F(BridgeTest, WebviewCreationOpensOnlyOurOwnPages) {
    const Json options = {{"url", "ball.html"},
                          {"title", "栖木悬浮球"},
                          {"width", 56},
                          {"height", 56},
                          {"x", 1176},
                          {"y", 584},
                          {"decorations", false},
                          {"transparent", true},
                          {"alwaysOnTop", true},
                          {"skipTaskbar", true},
                          {"resizable", false},
                          {"focus", false},
                          {"shadow", false}};
    EXPECT_EQ(op("webview.create", {{"label", "ball"}, {"options", options}}).value, "ball");
    EXPECT_EQ(shell.log.back(), "create:ball:ball.html:round");
    EXPECT_EQ(op("webview.create", {{"label", "ball"}, {"options", options}}).error,
              "窗口已存在：ball");

    const WindowConfig config = decodeWebviewOptions("ball", options);
    EXPECT_FALSE(decodeWebviewOptions("other", options).round) << "only the ball is round";
    EXPECT_EQ(config.width, 56);
    EXPECT_EQ(config.x, 1176);
    EXPECT_TRUE(config.alwaysOnTop && config.skipTaskbar && config.transparent);
    EXPECT_FALSE(config.decorations || config.resizable || config.focus || config.shadow);

    for (const char* url : {"https://evil.example/", "file:///etc/passwd", "/etc/passwd",
                            "javascript:alert(1)", "qimu://other/x.html"}) {
        const Result r = op("webview.create", {{"label", "x"}, {"options", {{"url", url}}}});
        EXPECT_FALSE(r.ok) << url;
    }
    EXPECT_FALSE(op("webview.create", {{"label", "a b"}, {"options", Json::object()}}).ok);
    EXPECT_FALSE(op("webview.create", {{"label", "y"}, {"options", {{"alwaysOnTop", "yes"}}}}).ok);
    EXPECT_EQ(op("webview.create", {{"label", "z"}, {"options", {{"url", "qimu://app/ball.html"}}}})
                  .value,
              "z");
}

TEST_F(BridgeTest, EventsReachAllPagesOrOneTarget) {
    EXPECT_TRUE(op("event.emit", {{"name", "qm:ball"}, {"payload", {{"count", 3}}}}).ok);
    EXPECT_TRUE(op("event.emitTo",
                   {{"target", "main"}, {"name", "qm:ball-open-main"}, {"payload", Json::object()}})
                    .ok);
    EXPECT_FALSE(op("event.emit", {{"name", ""}}).ok);
    EXPECT_TRUE(op("event.listen", {{"name", "qm:hotkey"}}).ok);
    ASSERT_EQ(shell.events.size(), 2u);
    EXPECT_FALSE(std::get<0>(shell.events[0]).has_value());
    EXPECT_EQ(std::get<2>(shell.events[0]), (Json{{"count", 3}}));
    EXPECT_EQ(std::get<0>(shell.events[1]), "main");
}

TEST_F(BridgeTest, ALongTextMayComeBesideTheMessage) {
    const auto message = [](const Json& fields) {
        Json m = {{"key", "k3y"}, {"op", "clipboard.writeText"}, {"args", {{"text", nullptr}}}};
        m.update(fields);
        return m.dump();
    };
    const std::string text(100000, 'x');
    Captured written;
    bridge.handle(kMain, message({{"detached", "text"}}), written.reply(), text);
    EXPECT_TRUE(written.result->ok) << written.result->error;
    EXPECT_EQ(shell.log, std::vector<std::string>{"clipboard:" + text});

    const std::pair<std::string, std::optional<std::string>> incomplete[] = {
        {message({{"detached", "text"}}), std::nullopt},
        {message(Json::object()), "stray text"},
        {message({{"detached", 5}}), "x"},
        {message({{"detached", "text"}, {"args", Json::array()}}), "x"},
    };
    for (const auto& [raw, detached] : incomplete) {
        Captured refused;
        bridge.handle(kMain, raw, refused.reply(), detached);
        EXPECT_EQ(refused.result->error, "无效的消息：单独传送的文本不完整") << raw;
    }
    EXPECT_EQ(shell.log.size(), 1u);
}

TEST_F(BridgeTest, InvokeRoutesToHostCommands) {
    const Result r =
        send(R"({"key":"k3y","op":"invoke","command":"open_external","args":{"url":"file:/x"}})");
    EXPECT_EQ(r.error, "不支持的链接类型");
}

TEST_F(BridgeTest, OnlyASavedDialogPathCanBeWritten) {
    const auto path = (std::filesystem::temp_directory_path() /
                       ("qimu-bridge-" + std::to_string(::getpid()) + ".csv"))
                          .string();
    const std::string write = Json{{"key", "k3y"},
                                   {"op", "invoke"},
                                   {"command", "write_export_file"},
                                   {"args", {{"path", path}, {"contents", "a,b"}}}}
                                  .dump();
    EXPECT_TRUE(send(write).error.starts_with("写入失败："));
    shell.dialogAnswer = Result::success();  // cancelled: grants nothing
    EXPECT_EQ(op("dialog.save", Json::object()).value, Json());
    EXPECT_FALSE(send(write).ok);
    shell.dialogAnswer = Result::success(path);
    EXPECT_EQ(op("dialog.save", {{"options", {{"defaultPath", "x.csv"}}}}).value, path);
    EXPECT_TRUE(send(write).ok);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace qimu::testing
