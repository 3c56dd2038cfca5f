#include "operations.h"

#include <algorithm>
#include <cctype>

#include "window_policy.h"

namespace qimu {
namespace {

using Kind = Operation::Kind;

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

Json optionsOf(const Json& args) {
    Json options = args.value("options", Json::object());
    if (!options.is_object()) throw ArgumentError("options 必须是对象");
    return options;
}

// ---- windows

template <WindowAction A>
void act(OperationCall& c) {
    performForPage(c.shell, c.label, A);
    c.reply(Result::success());
}

template <WindowQuery Q>
void ask(OperationCall& c) {
    c.reply(Result::success(c.shell.query(c.label, Q)));
}

void setAlwaysOnTop(OperationCall& c) {
    c.shell.setAlwaysOnTop(c.label, boolArgument(c.args, "on"));
    c.reply(Result::success());
}

void setPosition(OperationCall& c) {
    c.shell.setPosition(c.label, intArgument(c.args, "x"), intArgument(c.args, "y"));
    c.reply(Result::success());
}

void setSize(OperationCall& c) {
    const int width = intArgument(c.args, "width"), height = intArgument(c.args, "height");
    if (width < 1 || height < 1) throw ArgumentError("窗口尺寸必须大于 0");
    c.shell.setSize(c.label, width, height);
    c.reply(Result::success());
}

void getWindow(OperationCall& c) {
    const std::string label = stringArgument(c.args, "label");
    c.reply(Result::success(c.shell.hasWindow(label) ? Json(label) : Json()));
}

void listWindows(OperationCall& c) { c.reply(Result::success(c.shell.windowLabels())); }

void createWebview(OperationCall& c) {
    const std::string label = stringArgument(c.args, "label");
    const WindowConfig config =
        decodeWebviewOptions(label, c.args.value("options", Json::object()));
    if (c.shell.hasWindow(label)) return c.reply(Result::failure("窗口已存在：" + label));
    if (auto error = c.shell.createWindow(config))
        return c.reply(Result::failure("创建窗口失败：" + *error));
    c.reply(Result::success(label));
}

// ---- events

template <bool ToOne>
void emitEvent(OperationCall& c) {
    const std::optional<std::string> target =
        ToOne ? std::optional(stringArgument(c.args, "target")) : std::nullopt;
    const std::string name = eventName(c.args);
    if (c.rights.events && !c.rights.events->contains(name))
        return c.reply(Result::failure("未授权的事件：" + name));
    c.shell.emit(target, name, payloadOf(c.args));
    c.reply(Result::success());
}

// Listeners live in the page; the host only checks the grant and the name.
void listen(OperationCall& c) {
    eventName(c.args);
    c.reply(Result::success());
}

// ---- application, dialogs, clipboard, launch at login

template <const std::string_view& Value>
void appInfo(OperationCall& c) {
    c.reply(Result::success(std::string(Value)));
}

void messageDialog(OperationCall& c) {
    Json options = optionsOf(c.args);
    options["text"] = stringArgument(c.args, "text");
    c.shell.showDialog(c.source.label, DialogKind::Message, options, std::move(c.reply));
}

void openDialog(OperationCall& c) {
    c.shell.showDialog(c.source.label, DialogKind::Open, optionsOf(c.args), std::move(c.reply));
}

// The path the user picked is the only one write_export_file will write.
void saveDialog(OperationCall& c) {
    c.shell.showDialog(c.source.label, DialogKind::Save, optionsOf(c.args),
                       [&paths = c.exportPaths, reply = std::move(c.reply)](Result result) {
                           if (result.ok && result.value.is_string()) paths.grant(result.value);
                           reply(std::move(result));
                       });
}

void readClipboard(OperationCall& c) { c.shell.readClipboard(std::move(c.reply)); }

void writeClipboard(OperationCall& c) {
    c.shell.writeClipboard(stringArgument(c.args, "text"));
    c.reply(Result::success());
}

template <AutostartAction A>
void autostart(OperationCall& c) {
    c.reply(c.shell.autostart(A));
}

// ---- host commands

template <void (Commands::*Handler)(Json&, const Reply&)>
void command(OperationCall& c) {
    (c.commands.*Handler)(c.args, c.reply);
}

constexpr Operation kOperations[] = {
    {"window.show", Kind::Window, act<WindowAction::Show>},
    {"window.hide", Kind::Window, act<WindowAction::Hide>},
    {"window.close", Kind::Window, act<WindowAction::Close>},
    {"window.minimize", Kind::Window, act<WindowAction::Minimize>},
    {"window.unminimize", Kind::Window, act<WindowAction::Unminimize>},
    {"window.toggleMaximize", Kind::Window, act<WindowAction::ToggleMaximize>},
    {"window.setFocus", Kind::Window, act<WindowAction::SetFocus>},
    {"window.startDragging", Kind::Window, act<WindowAction::StartDragging>},
    {"window.setAlwaysOnTop", Kind::Window, setAlwaysOnTop},
    {"window.setPosition", Kind::Window, setPosition},
    {"window.setSize", Kind::Window, setSize},
    {"window.isVisible", Kind::Window, ask<WindowQuery::IsVisible>},
    {"window.isFocused", Kind::Window, ask<WindowQuery::IsFocused>},
    {"window.isMinimized", Kind::Window, ask<WindowQuery::IsMinimized>},
    {"window.isMaximized", Kind::Window, ask<WindowQuery::IsMaximized>},
    {"window.isAlwaysOnTop", Kind::Window, ask<WindowQuery::IsAlwaysOnTop>},
    {"window.outerPosition", Kind::Window, ask<WindowQuery::OuterPosition>},
    {"window.outerSize", Kind::Window, ask<WindowQuery::OuterSize>},
    {"window.scaleFactor", Kind::Window, ask<WindowQuery::ScaleFactor>},
    {"window.title", Kind::Window, ask<WindowQuery::Title>},
    {"window.get", Kind::Page, getWindow},
    {"window.list", Kind::Page, listWindows},
    {"webview.create", Kind::Page, createWebview},
    {"event.emit", Kind::Page, emitEvent<false>},
    {"event.emitTo", Kind::Page, emitEvent<true>},
    {"event.listen", Kind::Page, listen},
    {"event.unlisten", Kind::Page, listen},
    {"app.getVersion", Kind::Page, appInfo<kVersion>},
    {"app.getName", Kind::Page, appInfo<kProductName>},
    {"app.getIdentifier", Kind::Page, appInfo<kIdentifier>},
    {"dialog.save", Kind::Page, saveDialog},
    {"dialog.open", Kind::Page, openDialog},
    {"dialog.message", Kind::Page, messageDialog},
    {"clipboard.readText", Kind::Page, readClipboard},
    {"clipboard.writeText", Kind::Page, writeClipboard},
    {"autostart.enable", Kind::Page, autostart<AutostartAction::Enable>},
    {"autostart.disable", Kind::Page, autostart<AutostartAction::Disable>},
    {"autostart.isEnabled", Kind::Page, autostart<AutostartAction::IsEnabled>},
    {"secure_get", Kind::Command, command<&Commands::secureGet>},
    {"secure_set", Kind::Command, command<&Commands::secureSet>},
    {"secure_delete", Kind::Command, command<&Commands::secureDelete>},
    {"open_external", Kind::Command, command<&Commands::openExternal>},
    {"write_export_file", Kind::Command, command<&Commands::writeExportFile>},
    {"shortcut_status", Kind::Command, command<&Commands::getShortcutStatus>},
    {"reset_shortcuts", Kind::Command, command<&Commands::resetShortcuts>},
    {"mirror_write", Kind::Command, command<&Commands::mirrorWrite>},
    {"mirror_piece", Kind::Command, command<&Commands::mirrorPiece>},
    {"mirror_read", Kind::Command, command<&Commands::mirrorRead>},
    {"app_quit_ready", Kind::Command, command<&Commands::appQuitReady>},
};

}  // namespace

std::span<const Operation> operations() { return kOperations; }

const Operation* findOperation(std::string_view name, bool command) {
    const auto it = std::ranges::find_if(kOperations, [&](const Operation& op) {
        return op.name == name && (op.kind == Kind::Command) == command;
    });
    return it == std::end(kOperations) ? nullptr : &*it;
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

}  // namespace qimu
