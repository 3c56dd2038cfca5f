#include "core/hotkeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/commands.h"
#include "fake_shell.h"

namespace qimu::testing {
namespace {

TEST(Accelerator, ParsesTheTableAndCommonForms) {
    const std::pair<const char*, Accelerator> good[] = {
        {"Alt+H", {kAlt, "h"}},
        {"Ctrl+M", {kCtrl, "m"}},
        {"Ctrl+Shift+F5", {kCtrl | kShift, "F5"}},
        {"Super+Space", {kSuper, "Space"}},
        {"7", {0, "7"}},
    };
    for (const auto& [text, expected] : good) {
        const auto parsed = parseAccelerator(text);
        ASSERT_TRUE(std::holds_alternative<Accelerator>(parsed)) << text;
        EXPECT_EQ(std::get<Accelerator>(parsed), expected) << text;
    }
}

TEST(Accelerator, RejectsWithAReason) {
    for (const char* text : {"", "Alt+", "Hyper+H", "Alt+Foo", "Ctrl+F25", "Alt++"}) {
        const auto parsed = parseAccelerator(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
        EXPECT_FALSE(std::get<std::string>(parsed).empty()) << text;
    }
}

struct HotkeyTest : ::testing::Test {
    FakeShell shell;
    FakeGrabber grabber;
    std::vector<std::string> pressed;
    std::vector<ShortcutStatus> registerAll() {
        return registerHotkeys(grabber, [this](std::string_view a) { pressed.emplace_back(a); });
    }
};

TEST_F(HotkeyTest, RegistersAllFourRowsInTableOrder) {
    const auto list = registerAll();
    ASSERT_EQ(list.size(), 4u);
    const char* keys[] = {"Alt+H", "Alt+N", "Alt+B", "Ctrl+M"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].key, keys[i]);
        EXPECT_TRUE(list[i].ok);
        EXPECT_EQ(list[i].reason, "");
    }
    EXPECT_EQ(toJson(list).dump(),
              R"([{"key":"Alt+H","ok":true,"reason":""},{"key":"Alt+N","ok":true,"reason":""},)"
              R"({"key":"Alt+B","ok":true,"reason":""},{"key":"Ctrl+M","ok":true,"reason":""}])");
}

TEST_F(HotkeyTest, ARowTakenByAnotherClientFailsAloneAndStatusHasNoReason) {
    grabber.takenByOthers["2+m"] = "该组合键已被其他程序占用";
    const auto list = registerAll();
    EXPECT_TRUE(list[0].ok && list[1].ok && list[2].ok);
    EXPECT_FALSE(list[3].ok);
    EXPECT_EQ(list[3].reason, "该组合键已被其他程序占用");

    const auto status = shortcutStatus(grabber);
    EXPECT_TRUE(status[0].ok && status[1].ok && status[2].ok);
    EXPECT_FALSE(status[3].ok);
    for (const auto& row : status) EXPECT_EQ(row.reason, "");
}

// A session where nothing can be registered (Wayland without the portal) says why, in the
// status too, so that the shortcuts page can show it.
TEST_F(HotkeyTest, ADesktopThatAllowsNoHotkeysIsReportedWithItsReason) {
    grabber.unavailable = "当前桌面（Wayland）不允许应用注册全局快捷键";
    for (const auto& list : {registerAll(), shortcutStatus(grabber)}) {
        ASSERT_EQ(list.size(), 4u);
        for (const auto& row : list) {
            EXPECT_FALSE(row.ok) << row.key;
            EXPECT_EQ(row.reason, grabber.unavailable) << row.key;
        }
    }
}

TEST_F(HotkeyTest, ResetTwiceReregistersOwnGrabsWithoutColliding) {
    registerAll();
    for (int round = 0; round < 2; ++round)
        for (const auto& row : registerAll()) EXPECT_TRUE(row.ok) << row.key << " round " << round;
    EXPECT_EQ(grabber.unregisterCalls, 3);
    EXPECT_EQ(grabber.grabs.size(), 4u);
}

TEST_F(HotkeyTest, OnlyPressesReachTheHandler) {
    registerAll();
    for (auto& [accelerator, handler] : grabber.grabs) handler(false);
    EXPECT_TRUE(pressed.empty());
    for (auto& [accelerator, handler] : grabber.grabs) handler(true);
    EXPECT_THAT(pressed,
                ::testing::ElementsAre("open-window", "quick-task", "quick-note", "toggle-mode"));
}

TEST_F(HotkeyTest, OpenWindowTogglesInTheHostOthersGoToEveryPage) {
    shell.windows["main"] = {};
    handleHotkey(shell, "open-window");
    EXPECT_THAT(shell.log, ::testing::ElementsAre("isVisible:main", "hide:main", "dock:0"));
    EXPECT_TRUE(shell.events.empty());

    handleHotkey(shell, "quick-task");
    ASSERT_EQ(shell.events.size(), 1u);
    const auto& [target, name, payload] = shell.events[0];
    EXPECT_FALSE(target.has_value());
    EXPECT_EQ(name, "qm:hotkey");
    EXPECT_EQ(payload, Json("quick-task"));
}

}  // namespace
}  // namespace qimu::testing
