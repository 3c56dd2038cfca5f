// The built-in catalogue: what a new server answers until the operator's catalog.json says
// otherwise. Each section is the answer of GET /api/catalog/<section> without its `ok`.
#include "catalog.h"

namespace qimu {

namespace {

constexpr const char* kTermsBody =
    "欢迎使用栖木待办。使用本服务即表示你同意以下条款：\n"
    "1. 你对自己账号下的内容负责，请勿用本服务存放或传播违法内容。\n"
    "2. "
    "本服务按现状提供。我们尽力保证数据安全与服务可用，但不对网络、设备或不可抗力造成的中断或损失"
    "承担责任；重要数据请定期导出备份。\n"
    "3. 会员与积分只在本服务内使用，不可兑换现金。\n"
    "4. 条款如有变更，会在应用的消息中心公告。";

constexpr const char* kPrivacyBody =
    "本服务只保存让应用工作所必需的数据：\n"
    "1. 账号：账号 ID、注册时间、手机号或用户名。密码只保存不可还原的哈希值；短信验证码只保存摘要，"
    "5 分钟后失效。\n"
    "2. 同步数据：你在应用里记下的清单、笔记、打卡等内容，用于在你的设备之间同步。\n"
    "3. 你上传的图片（头像、打卡照片）。\n"
    "4. 积分、会员、好友关系与你写的备注、你提交的意见反馈。\n"
    "你的好友能看到你的昵称、头像、账号 ID 和打码后的手机号。服务日志只记录请求的方法、地址和结果，"
    "不记录内容。我们不出售任何数据。";

}  // namespace

nlohmann::json Catalog::defaults() {
    using nlohmann::json;
    auto icon = [](const char* emoji, const char* name) {
        return json{{"emoji", emoji}, {"name", name}, {"image", ""}};
    };
    auto level = [](const char* key, const char* label, int years) {
        return json{{"key", key}, {"label", label}, {"icon", ""}, {"image", ""}, {"years", years}};
    };
    auto tier = [](const char* id, double price) {
        return json{{"id", id}, {"price", price}, {"enabled", true}};
    };
    return {
        {"branding", {{"name", "栖木待办"}, {"logo", ""}, {"pcLogo", ""}}},
        {"fonts", {{"fonts", json::array()}}},  // web fonts offered besides the system's
        {"support",
         {{"support",
           {{"siteUrl", ""},
            {"phone", ""},
            {"qq", ""},
            {"workTime", ""},
            {"qrImage", ""},
            {"termsUrl", ""},
            {"privacyUrl", ""}}}}},
        {"legal",
         {{"legal",
           {{"termsTitle", "用户协议"},
            {"termsBody", kTermsBody},
            {"privacyTitle", "隐私政策"},
            {"privacyBody", kPrivacyBody},
            {"faq", json::array()}}}}},  // empty: the app shows its own questions
        {"membership", {{"tiers", {tier("pro", 18), tier("yearly", 188), tier("lifetime", 888)}}}},
        {"points-config", {{"config", {{"enabled", true}, {"exchangeRate", 10}}}}},
        {"invite",
         {{"invite",
           {{"enabled", true},
            {"inviterDays", 7},
            {"inviterPoints", 100},
            {"newUserDays", 7},
            {"newUserWindowDays", 7}}}}},
        {"checkin-icons",
         {{"icons",
           {icon("🔥", "坚持"), icon("💧", "喝水"), icon("🏃", "运动"), icon("📖", "阅读"),
            icon("💪", "健身"), icon("🧘", "冥想"), icon("✍️", "写作"), icon("🌅", "早起")}}}},
        {"grade-levels",
         {{"levels",
           {level("primary", "小学", 6), level("junior", "初中", 3), level("senior", "高中", 3),
            level("college", "大学", 4), level("graduate", "研究生", 3)}}}},
        // Per platform ("linux", "macos", "windows", ...): version, build, notes, downloadUrl,
        // forceUpdate. Empty until the operator publishes a build (qimu-server set-version).
        {"version", {{"platforms", json::object()}}},
        // The years the operator published (qimu-server set-holidays); the answer adds the
        // built-in years under them (holidays.h).
        {"holidays", {{"years", json::object()}}},
    };
}

}  // namespace qimu
