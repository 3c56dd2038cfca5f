#include "commands.h"

#include <algorithm>
#include <array>

namespace qimu {
namespace {

const Json& field(const Json& args, const char* name) {
    if (!args.is_object()) throw ArgumentError("参数必须是对象");
    const auto it = args.find(name);
    if (it == args.end()) throw ArgumentError(std::string("缺少参数 ") + name);
    return *it;
}

[[noreturn]] void mistyped(const char* name, const char* type) {
    throw ArgumentError(std::string("参数 ") + name + " 必须是" + type);
}

// Maps a secret-store outcome to a reply; `prefix` names the failed operation.
void answerSecret(const Reply& reply, const SecretOutcome& outcome, const char* prefix) {
    using S = SecretOutcome::Status;
    switch (outcome.status) {
        case S::Ok:
            return reply(Result::success());
        case S::NotFound:
            return reply(Result::success());
        case S::Unavailable:
            return reply(Result::failure("无法访问安全存储：" + outcome.text));
        case S::Failed:
            return reply(Result::failure(prefix + outcome.text));
    }
}

}  // namespace

std::string stringArgument(const Json& args, const char* name) {
    const Json& value = field(args, name);
    if (!value.is_string()) mistyped(name, "字符串");
    return value.get<std::string>();
}

int intArgument(const Json& args, const char* name) {
    const Json& value = field(args, name);
    if (!value.is_number()) mistyped(name, "数字");
    const double d = value.get<double>();
    if (d < -1e6 || d > 1e6) mistyped(name, "合理范围内的数字");
    return static_cast<int>(d);
}

bool boolArgument(const Json& args, const char* name) {
    const Json& value = field(args, name);
    if (!value.is_boolean()) mistyped(name, "布尔值");
    return value.get<bool>();
}

void Commands::invoke(const std::string& command, const Json& args, Reply reply) {
    try {
        if (command == "secure_get") return secureGet(args, reply);
        if (command == "secure_set") return secureSet(args, reply);
        if (command == "secure_delete") return secureDelete(args, reply);
        if (command == "open_external") return reply(openExternal(args));
        if (command == "write_export_file") return reply(writeExportFile(args));
        if (command == "shortcut_status")
            return reply(Result::success(toJson(shortcutStatus(hotkeys_))));
        if (command == "reset_shortcuts") {
            auto list = registerHotkeys(
                hotkeys_, [this](std::string_view action) { handleHotkey(shell_, action); });
            return reply(Result::success(toJson(list)));
        }
        reply(Result::failure("未知的命令：" + command));
    } catch (const ArgumentError& e) {
        reply(Result::failure("命令 " + command + " 的参数无效：" + e.message));
    }
}

void Commands::secureGet(const Json& args, const Reply& reply) {
    const std::string key = stringArgument(args, "key");
    secrets_.lookup(key, [reply](SecretOutcome outcome) {
        if (outcome.status == SecretOutcome::Status::Ok)
            return reply(Result::success(Json(outcome.text)));
        answerSecret(reply, outcome, "读取安全存储失败：");
    });
}

void Commands::secureSet(const Json& args, const Reply& reply) {
    const std::string key = stringArgument(args, "key");
    const std::string value = stringArgument(args, "value");
    auto done = [reply, empty = value.empty()](SecretOutcome outcome) {
        answerSecret(reply, outcome, empty ? "清除凭据失败：" : "写入安全存储失败：");
    };
    if (value.empty())
        secrets_.clear(key, std::move(done));
    else
        secrets_.store(key, value, std::move(done));
}

void Commands::secureDelete(const Json& args, const Reply& reply) {
    const std::string key = stringArgument(args, "key");
    secrets_.clear(
        key, [reply](SecretOutcome outcome) { answerSecret(reply, outcome, "删除凭据失败："); });
}

Result Commands::openExternal(const Json& args) {
    const std::string url = stringArgument(args, "url");
    static constexpr std::array<std::string_view, 4> prefixes = {"http://", "https://",
                                                                 "tel:", "mailto:"};
    const bool allowed = std::ranges::any_of(
        prefixes, [&](std::string_view prefix) { return url.starts_with(prefix); });
    if (!allowed) return Result::failure("不支持的链接类型");
    if (auto error = shell_.spawnDetached({"xdg-open", url}))
        return Result::failure("打开失败：" + *error);
    return Result::success();
}

Result Commands::writeExportFile(const Json& args) {
    const std::string path = stringArgument(args, "path");
    const std::string contents = stringArgument(args, "contents");
    if (!exportPaths_.allows(path))
        return Result::failure("写入失败：只能写入在保存对话框中选择的文件");
    if (auto error = writeWholeFile(path, contents)) return Result::failure("写入失败：" + *error);
    return Result::success();
}

}  // namespace qimu
