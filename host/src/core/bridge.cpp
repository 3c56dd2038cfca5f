#include "bridge.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "window_policy.h"

namespace qimu {
namespace {

// Every operation a page can name, with the permission it needs.
const std::map<std::string, std::string, std::less<>>& permissions() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"window.show", "window:show"},
        {"window.hide", "window:hide"},
        {"window.close", "window:close"},
        {"window.minimize", "window:minimize"},
        {"window.unminimize", "window:unminimize"},
        {"window.toggleMaximize", "window:toggle-maximize"},
        {"window.setFocus", "window:set-focus"},
        {"window.startDragging", "window:start-dragging"},
        {"window.setAlwaysOnTop", "window:set-always-on-top"},
        {"window.setPosition", "window:set-position"},
        {"window.setSize", "window:set-size"},
        {"window.isVisible", "window:is-visible"},
        {"window.isFocused", "window:is-focused"},
        {"window.isMinimized", "window:is-minimized"},
        {"window.isMaximized", "window:is-maximized"},
        {"window.isAlwaysOnTop", "window:is-always-on-top"},
        {"window.outerPosition", "window:outer-position"},
        {"window.outerSize", "window:outer-size"},
        {"window.scaleFactor", "window:scale-factor"},
        {"window.title", "window:title"},
        {"window.get", "window:get"},
        {"window.list", "window:list"},
        {"webview.create", "webview:create"},
        {"event.emit", "event:emit"},
        {"event.emitTo", "event:emit-to"},
        {"event.listen", "event:listen"},
        {"event.unlisten", "event:unlisten"},
        {"app.getVersion", "app:version"},
        {"app.getName", "app:name"},
        {"app.getIdentifier", "app:identifier"},
        {"dialog.save", "dialog:save"},
        {"dialog.open", "dialog:open"},
        {"dialog.message", "dialog:message"},
        {"clipboard.readText", "clipboard:read-text"},
        {"clipboard.writeText", "clipboard:write-text"},
        {"autostart.enable", "autostart:enable"},
        {"autostart.disable", "autostart:disable"},
        {"autostart.isEnabled", "autostart:is-enabled"},
    };
    return table;
}

const std::map<std::string, WindowAction, std::less<>> kActions = {
    {"window.show", WindowAction::Show},
    {"window.hide", WindowAction::Hide},
    {"window.close", WindowAction::Close},
    {"window.minimize", WindowAction::Minimize},
    {"window.unminimize", WindowAction::Unminimize},
    {"window.toggleMaximize", WindowAction::ToggleMaximize},
    {"window.setFocus", WindowAction::SetFocus},
    {"window.startDragging", WindowAction::StartDragging},
};

const std::map<std::string, WindowQuery, std::less<>> kQueries = {
    {"window.isVisible", WindowQuery::IsVisible},
    {"window.isFocused", WindowQuery::IsFocused},
    {"window.isMinimized", WindowQuery::IsMinimized},
    {"window.isMaximized", WindowQuery::IsMaximized},
    {"window.isAlwaysOnTop", WindowQuery::IsAlwaysOnTop},
    {"window.outerPosition", WindowQuery::OuterPosition},
    {"window.outerSize", WindowQuery::OuterSize},
    {"window.scaleFactor", WindowQuery::ScaleFactor},
    {"window.title", WindowQuery::Title},
};

// Optional typed fields of an options object: absent or null keeps the default.
template <class T>
void optionalField(const Json& options, const char* name, T& target) {
    const auto it = options.find(name);
    if (it == options.end() || it->is_null()) return;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) throw ArgumentError(std::string("选项 ") + name + " 必须是布尔值");
        target = it->get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) throw ArgumentError(std::string("选项 ") + name + " 必须是字符串");
        target = it->get<std::string>();
    } else {
        if (!it->is_number()) throw ArgumentError(std::string("选项 ") + name + " 必须是数字");
        target = intArgument(options, name);
    }
}

std::optional<int> optionalPosition(const Json& options, const char* name) {
    const auto it = options.find(name);
    if (it == options.end() || it->is_null()) return std::nullopt;
    int value = 0;
    optionalField(options, name, value);
    return value;
}

bool isValidLabel(const std::string& label) {
    return !label.empty() && label.size() <= 64 && std::ranges::all_of(label, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

std::string eventName(const Json& args) {
    std::string name = stringArgument(args, "name");
    if (name.empty()) throw ArgumentError("事件名不能为空");
    return name;
}

Json payloadOf(const Json& args) {
    const auto it = args.find("payload");
    return it == args.end() ? Json(nullptr) : *it;
}

}  // namespace

bool isAppUri(std::string_view uri) {
    return uri.starts_with(kOrigin) && uri.size() > kOrigin.size() && uri[kOrigin.size()] == '/';
}

WindowConfig decodeWebviewOptions(const std::string& label, const Json& options) {
    if (!isValidLabel(label)) throw ArgumentError("窗口标签只能包含字母、数字、- 和 _");
    if (!options.is_object()) throw ArgumentError("options 必须是对象");
    WindowConfig config;
    config.label = label;
    config.page = "index.html";
    optionalField(options, "url", config.page);
    const std::string ownPrefix = std::string(kOrigin) + "/";
    if (config.page.starts_with(ownPrefix)) config.page.erase(0, ownPrefix.size());
    if (config.page.find(':') != std::string::npos || config.page.starts_with("/") ||
        config.page.starts_with("\\"))
        throw ArgumentError("只能打开应用自身的页面");
    optionalField(options, "title", config.title);
    optionalField(options, "width", config.width);
    optionalField(options, "height", config.height);
    config.x = optionalPosition(options, "x");
    config.y = optionalPosition(options, "y");
    optionalField(options, "decorations", config.decorations);
    optionalField(options, "transparent", config.transparent);
    optionalField(options, "alwaysOnTop", config.alwaysOnTop);
    optionalField(options, "skipTaskbar", config.skipTaskbar);
    optionalField(options, "resizable", config.resizable);
    optionalField(options, "focus", config.focus);
    optionalField(options, "visible", config.visible);
    optionalField(options, "shadow", config.shadow);
    if (config.width < 1 || config.height < 1) throw ArgumentError("窗口尺寸必须大于 0");
    // The floating ball's page draws a circle: its window shows nothing outside it.
    config.round = label == kBallLabel;
    return config;
}

const PageRights& Bridge::rightsOf(const std::string& label) const {
    static const PageRights none;
    const auto it = rights_.find(label);
    return it == rights_.end() ? none : it->second;
}

void Bridge::handle(const BridgeSource& source, std::string_view message, Reply reply,
                    std::optional<std::string> detachedText) {
    try {
        const Json msg = Json::parse(message);
        if (!msg.is_object() || !msg.contains("op") || !msg["op"].is_string())
            return reply(Result::failure("无效的消息：缺少操作名"));
        const auto key = msg.find("key");
        if (key == msg.end() || !key->is_string() || *key != launchKey_)
            return reply(Result::failure("拒绝访问：消息来源无法验证"));
        // Both the window's page and the frame that sent the message must be ours: a frame
        // inside our page can show something else.
        if (!isAppUri(source.pageUri) || !isAppUri(source.frameUri))
            return reply(Result::failure("拒绝访问：页面不属于本应用"));
        const PageRights& rights = rightsOf(source.label);
        const std::string op = msg["op"];
        Json args = msg.value("args", Json::object());
        if (const auto detached = msg.find("detached"); detached != msg.end() || detachedText) {
            if (detached == msg.end() || !detached->is_string() || !detachedText ||
                !args.is_object())
                return reply(Result::failure("无效的消息：单独传送的文本不完整"));
            args[detached->get<std::string>()] = std::move(*detachedText);
        }
        if (op == "invoke") {
            const auto command = msg.find("command");
            if (command == msg.end() || !command->is_string())
                return reply(Result::failure("无效的消息：缺少命令名"));
            const std::string name = *command;
            if (!Commands::exists(name)) return reply(Result::failure("未知的命令：" + name));
            if (!rights.allowed.contains("command:" + name))
                return reply(Result::failure("未授权的命令：" + name));
            return commands_.invoke(name, std::move(args), std::move(reply));
        }
        runOp(source, rights, op, args, std::move(reply));
    } catch (const Json::exception& e) {
        reply(Result::failure(std::string("无效的消息：") + e.what()));
    }
}

void Bridge::runOp(const BridgeSource& source, const PageRights& rights, const std::string& op,
                   const Json& args, Reply reply) {
    const auto entry = permissions().find(op);
    if (entry == permissions().end()) return reply(Result::failure("未知的操作：" + op));
    if (!rights.allowed.contains(entry->second))
        return reply(Result::failure("未授权的操作：" + op));
    try {
        if (!args.is_object()) throw ArgumentError("参数必须是对象");
        if (op.starts_with("window.")) {
            if (!rights.otherWindows && op != "window.list" &&
                stringArgument(args, "label") != source.label)
                return reply(Result::failure("未授权的操作：" + op + "（只能操作本窗口）"));
            return reply(runWindowOp(op, args));
        }
        if (op == "webview.create") return reply(createWebview(args));
        if (op == "event.emit" || op == "event.emitTo") {
            const std::optional<std::string> target =
                op == "event.emitTo" ? std::optional(stringArgument(args, "target")) : std::nullopt;
            const std::string name = eventName(args);
            if (rights.events && !rights.events->contains(name))
                return reply(Result::failure("未授权的事件：" + name));
            shell_.emit(target, name, payloadOf(args));
            return reply(Result::success());
        }
        if (op == "event.listen" || op == "event.unlisten") {
            eventName(args);  // listeners live in the page; the host only checks the grant
            return reply(Result::success());
        }
        if (op == "app.getVersion") return reply(Result::success(std::string(kVersion)));
        if (op == "app.getName") return reply(Result::success(std::string(kProductName)));
        if (op == "app.getIdentifier") return reply(Result::success(std::string(kIdentifier)));
        if (op == "dialog.message") {
            Json options = args.value("options", Json::object());
            if (!options.is_object()) throw ArgumentError("options 必须是对象");
            options["text"] = stringArgument(args, "text");
            return shell_.showDialog(source.label, DialogKind::Message, options, std::move(reply));
        }
        if (op == "dialog.save" || op == "dialog.open") {
            const Json options = args.value("options", Json::object());
            if (!options.is_object()) throw ArgumentError("options 必须是对象");
            if (op == "dialog.open")
                return shell_.showDialog(source.label, DialogKind::Open, options, std::move(reply));
            return shell_.showDialog(source.label, DialogKind::Save, options,
                                     [this, reply = std::move(reply)](Result result) {
                                         if (result.ok && result.value.is_string())
                                             exportPaths_.grant(result.value);
                                         reply(std::move(result));
                                     });
        }
        if (op == "clipboard.readText") return shell_.readClipboard(std::move(reply));
        if (op == "clipboard.writeText") {
            shell_.writeClipboard(stringArgument(args, "text"));
            return reply(Result::success());
        }
        if (op == "autostart.enable") return reply(shell_.autostart(AutostartAction::Enable));
        if (op == "autostart.disable") return reply(shell_.autostart(AutostartAction::Disable));
        if (op == "autostart.isEnabled") return reply(shell_.autostart(AutostartAction::IsEnabled));
        reply(Result::failure("未知的操作：" + op));
    } catch (const ArgumentError& e) {
        reply(Result::failure("操作 " + op + " 的参数无效：" + e.message));
    }
}

Result Bridge::runWindowOp(const std::string& op, const Json& args) {
    if (op == "window.list") return Result::success(shell_.windowLabels());
    const std::string label = stringArgument(args, "label");
    if (op == "window.get") return Result::success(shell_.hasWindow(label) ? Json(label) : Json());
    if (!shell_.hasWindow(label)) return Result::failure("窗口不存在：" + label);
    if (const auto action = kActions.find(op); action != kActions.end()) {
        performForPage(shell_, label, action->second);
        return Result::success();
    }
    if (const auto query = kQueries.find(op); query != kQueries.end())
        return Result::success(shell_.query(label, query->second));
    if (op == "window.setAlwaysOnTop") {
        shell_.setAlwaysOnTop(label, boolArgument(args, "on"));
    } else if (op == "window.setPosition") {
        shell_.setPosition(label, intArgument(args, "x"), intArgument(args, "y"));
    } else if (op == "window.setSize") {
        const int width = intArgument(args, "width"), height = intArgument(args, "height");
        if (width < 1 || height < 1) throw ArgumentError("窗口尺寸必须大于 0");
        shell_.setSize(label, width, height);
    } else {
        return Result::failure("未知的操作：" + op);
    }
    return Result::success();
}

Result Bridge::createWebview(const Json& args) {
    const std::string label = stringArgument(args, "label");
    const WindowConfig config = decodeWebviewOptions(label, args.value("options", Json::object()));
    if (shell_.hasWindow(label)) return Result::failure("窗口已存在：" + label);
    if (auto error = shell_.createWindow(config)) return Result::failure("创建窗口失败：" + *error);
    return Result::success(label);
}

}  // namespace qimu
