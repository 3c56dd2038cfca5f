#include "bridge.h"

namespace qimu {

bool isAppUri(std::string_view uri) {
    return uri.starts_with(kOrigin) && uri.size() > kOrigin.size() && uri[kOrigin.size()] == '/';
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
        Json args = msg.value("args", Json::object());
        if (args.is_null()) args = Json::object();  // invoke(command, null): no arguments
        if (const auto detached = msg.find("detached"); detached != msg.end() || detachedText) {
            if (detached == msg.end() || !detached->is_string() || !detachedText ||
                !args.is_object())
                return reply(Result::failure("无效的消息：单独传送的文本不完整"));
            args[detached->get<std::string>()] = std::move(*detachedText);
        }
        // A host command travels as the operation "invoke" with its name beside it.
        std::string name = msg["op"];
        const bool command = name == "invoke";
        if (command) {
            const auto it = msg.find("command");
            if (it == msg.end() || !it->is_string())
                return reply(Result::failure("无效的消息：缺少命令名"));
            name = *it;
        }
        const std::string what = command ? "命令：" : "操作：";
        const Operation* operation = findOperation(name, command);
        if (!operation) return reply(Result::failure("未知的" + what + name));
        const PageRights& rights = rightsOf(source.label);
        if (!rights.may(name)) return reply(Result::failure("未授权的" + what + name));
        run(source, rights, *operation, args, std::move(reply));
    } catch (const Json::exception& e) {
        reply(Result::failure(std::string("无效的消息：") + e.what()));
    }
}

void Bridge::run(const BridgeSource& source, const PageRights& rights, const Operation& operation,
                 Json& args, Reply reply) {
    const bool command = operation.kind == Operation::Kind::Command;
    const std::string name(operation.name);
    try {
        if (!args.is_object()) throw ArgumentError("参数必须是对象");
        std::string label;
        if (operation.kind == Operation::Kind::Window) {
            label = stringArgument(args, "label");
            if (!rights.otherWindows && label != source.label)
                return reply(Result::failure("未授权的操作：" + name + "（只能操作本窗口）"));
            if (!shell_.hasWindow(label)) return reply(Result::failure("窗口不存在：" + label));
        }
        OperationCall call{shell_, commands_, exportPaths_, source, rights, label, args, reply};
        operation.run(call);
    } catch (const ArgumentError& e) {
        reply(Result::failure((command ? "命令 " : "操作 ") + name + " 的参数无效：" + e.message));
    }
}

}  // namespace qimu
