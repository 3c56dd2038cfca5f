#include "core/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/window_policy.h"
#include "fake_shell.h"

namespace qimu::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::vector<std::uint8_t> kIcon = {0x89, 'P', 'N', 'G'};

struct StartupTest : ::testing::Test {
    FakeShell shell;
    FakeSecrets secrets;
    FakeGrabber grabber;
    StartupTest() { grabber.log = &shell.log; }
    int start() { return run(shell, secrets, grabber, kIcon, "key"); }
};

TEST_F(StartupTest, RunsTheStepsInOrder) {
    EXPECT_EQ(start(), 0);
    EXPECT_THAT(shell.log,
                ElementsAre("icon", "handlers", "build:main", "grab:4+h", "grab:4+n", "grab:4+b",
                            "grab:2+m", "tray:show=显示主窗口:quit=退出", "loop"));
    EXPECT_EQ(shell.fatal, "");
}

TEST_F(StartupTest, MissingIconDoesNotStopTheStart) {
    EXPECT_EQ(run(shell, secrets, grabber, {}, "key"), 0);
    EXPECT_EQ(shell.log.back(), "loop");
}

TEST_F(StartupTest, BuildFailureIsFatalBeforeHotkeysAndTray) {
    shell.buildError = "no display";
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(shell.fatal, "启动栖木待办时出错：no display");
    EXPECT_THAT(shell.log, ElementsAre("icon", "handlers", "build:main"));
}

TEST_F(StartupTest, TrayFailureIsFatalAndTheLoopNeverRuns) {
    shell.trayError = "no tray";
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(shell.fatal, "启动栖木待办时出错：no tray");
    EXPECT_NE(shell.log.back(), "loop");
}

TEST_F(StartupTest, HotkeyFailuresDoNotStopTheStart) {
    grabber.takenByOthers = {{"4+h", "taken"}, {"2+m", "taken"}};
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(shell.log.back(), "loop");
}

TEST_F(StartupTest, CloseRequestsOfAnyWindowOnlyHideIt) {
    start();
    shell.windows["ball"] = {};
    shell.log.clear();
    shell.handlers.closeRequested("main");
    shell.handlers.closeRequested("ball");  // main already hidden: no task-bar entry either
    EXPECT_THAT(shell.log, ElementsAre("hide:main", "dock:0", "hide:ball", "query:main", "dock:0"));
    EXPECT_TRUE(shell.windows.contains("ball"));
    EXPECT_TRUE(shell.windows.contains("main"));
}

TEST_F(StartupTest, ClosingTheBallKeepsAShownMainWindowInTheTaskBar) {
    start();
    shell.windows["ball"] = {};
    shell.log.clear();
    shell.handlers.closeRequested("ball");
    EXPECT_THAT(shell.log, ElementsAre("hide:ball", "query:main"));
}

TEST_F(StartupTest, TrayTogglesOnPrimaryReleaseOnly) {
    start();
    const TrayClick ignored[] = {
        {TrayButton::Primary, false, false},   // press
        {TrayButton::Primary, true, true},     // double click
        {TrayButton::Secondary, true, false},  // opens the menu instead
        {TrayButton::Middle, true, false},
    };
    shell.log.clear();
    for (const auto& click : ignored) shell.handlers.trayClick(click);
    EXPECT_THAT(shell.log, IsEmpty());
    shell.handlers.trayClick({TrayButton::Primary, true, false});
    EXPECT_THAT(shell.log, ElementsAre("isVisible:main", "hide:main", "dock:0"));
}

TEST_F(StartupTest, TrayMenuShowTogglesAndQuitEndsWithZero) {
    shell.whileRunning = [&] {
        shell.log.clear();
        shell.handlers.trayMenu("show");  // visible: the item hides it, like Alt+H
        shell.handlers.trayMenu("other");
        shell.handlers.trayMenu("quit");
        for (auto& [delay, task] : shell.timers) task();  // the page never answers
    };
    start();
    EXPECT_THAT(shell.log, ElementsAre("isVisible:main", "hide:main", "dock:0", "quit:0"));
}

// Every way of quitting asks the main page first and ends on its answer, a host command.
TEST_F(StartupTest, QuittingWaitsForTheMainPagesAnswer) {
    const std::function<void()> routes[] = {[&] { shell.handlers.trayMenu("quit"); },
                                            [&] { shell.handlers.quitRequested(); }};
    for (const auto& route : routes) {
        shell.log.clear();
        shell.events.clear();
        shell.timers.clear();
        std::vector<Result> answers;
        shell.whileRunning = [&] {
            route();
            ASSERT_EQ(shell.events.size(), 1u);
            EXPECT_EQ(shell.events[0], std::make_tuple(std::optional<std::string>("main"),
                                                       std::string("qm:quitting"), Json::object()));
            EXPECT_EQ(std::ranges::count(shell.log, "quit:0"), 0);
            shell.handlers.bridgeMessage(
                {"main", "qimu://app/index.html", "qimu://app/index.html"},
                R"({"key":"key","op":"invoke","command":"app_quit_ready","args":{}})", std::nullopt,
                [&](Result r) { answers.push_back(std::move(r)); });
            ASSERT_EQ(answers.size(), 1u);
            EXPECT_TRUE(answers[0].ok);
            EXPECT_EQ(std::ranges::count(shell.log, "quit:0"), 1);
        };
        EXPECT_EQ(start(), 0);
    }
}

struct ToggleCase {
    const char* name;
    std::optional<bool> visibility;
    std::vector<std::string> expected;
};

void PrintTo(const ToggleCase& c, std::ostream* os) { *os << c.name; }

class ToggleTest : public ::testing::TestWithParam<ToggleCase> {};

TEST_P(ToggleTest, FollowsVisibility) {
    FakeShell shell;
    shell.windows["main"].visible = GetParam().visibility.value_or(false);
    shell.windows["main"].queryFails = !GetParam().visibility.has_value();
    toggleMainWindow(shell);
    EXPECT_EQ(shell.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, ToggleTest,
    ::testing::Values(
        ToggleCase{"Visible", true, {"isVisible:main", "hide:main", "dock:0"}},
        ToggleCase{"Hidden", false, {"isVisible:main", "dock:1", "show:main", "setFocus:main"}},
        ToggleCase{"QueryFailedCountsAsHidden",
                   std::nullopt,
                   {"isVisible:main", "dock:1", "show:main", "setFocus:main"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Toggle, WithoutMainWindowNothingHappens) {
    FakeShell shell;
    shell.windows["ball"] = {};
    toggleMainWindow(shell);
    EXPECT_THAT(shell.log, IsEmpty());
}

}  // namespace
}  // namespace qimu::testing
