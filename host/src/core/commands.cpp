#include "commands.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <utility>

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

std::string takeStringArgument(Json& args, const char* name) {
    if (!field(args, name).is_string()) mistyped(name, "字符串");
    return std::move(args[name].get_ref<std::string&>());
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

void Commands::secureGet(Json& args, const Reply& reply) {
    const std::string key = stringArgument(args, "key");
    secrets_.lookup(key, [reply](SecretOutcome outcome) {
        if (outcome.status == SecretOutcome::Status::Ok)
            return reply(Result::success(Json(outcome.text)));
        answerSecret(reply, outcome, "读取安全存储失败：");
    });
}

void Commands::secureSet(Json& args, const Reply& reply) {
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

void Commands::secureDelete(Json& args, const Reply& reply) {
    const std::string key = stringArgument(args, "key");
    secrets_.clear(
        key, [reply](SecretOutcome outcome) { answerSecret(reply, outcome, "删除凭据失败："); });
}

void Commands::openExternal(Json& args, const Reply& reply) {
    const std::string url = stringArgument(args, "url");
    static constexpr std::array<std::string_view, 4> prefixes = {"http://", "https://",
                                                                 "tel:", "mailto:"};
    const bool allowed = std::ranges::any_of(
        prefixes, [&](std::string_view prefix) { return url.starts_with(prefix); });
    if (!allowed) return reply(Result::failure("不支持的链接类型"));
    const std::string target = url.starts_with("mailto:") ? withoutExtraMailFields(url) : url;
    if (auto error = shell_.spawnDetached({"xdg-open", target}))
        return reply(Result::failure("打开失败：" + *error));
    reply(Result::success());
}

void Commands::writeExportFile(Json& args, const Reply& reply) {
    const std::string path = stringArgument(args, "path");
    const std::string contents = stringArgument(args, "contents");
    if (!exportPaths_.allows(path))
        return reply(Result::failure("写入失败：只能写入在保存对话框中选择的文件"));
    if (auto error = writeWholeFile(path, contents))
        return reply(Result::failure("写入失败：" + *error));
    reply(Result::success());
}

void Commands::getShortcutStatus(Json&, const Reply& reply) {
    reply(Result::success(toJson(shortcutStatus(hotkeys_))));
}

void Commands::resetShortcuts(Json&, const Reply& reply) {
    auto list = registerHotkeys(hotkeys_,
                                [this](std::string_view action) { handleHotkey(shell_, action); });
    reply(Result::success(toJson(list)));
}

void Commands::mirrorWrite(Json& args, const Reply& reply) {
    writeMirror(takeStringArgument(args, "contents"), reply);
}

void Commands::mirrorPiece(Json& args, const Reply& reply) {
    std::string contents = takeStringArgument(args, "contents");
    const std::string series = stringArgument(args, "series");
    const int index = intArgument(args, "index");
    const bool last = boolArgument(args, "last");
    // A first piece starts a new copy, dropping one a reloaded page left unfinished.
    if (index == 0) mirrorPieces_ = {series, 0, {}};
    if (series != mirrorPieces_.series || index != mirrorPieces_.next) {
        mirrorPieces_ = {};
        return reply(Result::failure("写入本机副本失败：分段不连续"));
    }
    mirrorPieces_.text += contents;
    ++mirrorPieces_.next;
    if (!last) return reply(Result::success(Json{{"pieces", mirrorPieces_.next}}));
    writeMirror(std::exchange(mirrorPieces_, {}).text, reply);
}

void Commands::writeMirror(std::string contents, const Reply& reply) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    mirror_.write(std::move(contents),
                  std::chrono::duration_cast<std::chrono::milliseconds>(now).count(), reply);
}

void Commands::mirrorRead(Json&, const Reply& reply) { mirror_.read(reply); }

std::string withoutExtraMailFields(std::string_view mailto) {
    const size_t query = mailto.find('?');
    if (query == std::string_view::npos) return std::string(mailto);
    std::string out(mailto.substr(0, query));
    std::string_view fields = mailto.substr(query + 1);
    fields = fields.substr(0, fields.find('#'));
    char separator = '?';
    while (!fields.empty()) {
        const size_t end = fields.find('&');
        const std::string_view field = fields.substr(0, end);
        fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
        std::string name(field.substr(0, field.find('=')));
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name != "subject" && name != "body") continue;
        out += separator;
        out += field;
        separator = '&';
    }
    return out;
}

// The main page has put away what it held: answered first, as the quit tears the page down.
void Commands::appQuitReady(Json&, const Reply& reply) {
    reply(Result::success());
    quitting_.pageReady();
}

}  // namespace qimu
