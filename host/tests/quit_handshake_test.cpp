#include "core/quit_handshake.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_shell.h"

namespace qimu::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct QuitHandshakeTest : ::testing::Test {
    FakeShell shell;
    QuitHandshake quitting{shell, std::chrono::milliseconds(3000)};
    QuitHandshakeTest() { shell.windows["main"] = {}; }
    void boundPasses() {
        for (auto& [delay, task] : shell.timers) task();
    }
};

TEST_F(QuitHandshakeTest, AsksTheMainPageAndQuitsOnceOnItsAnswer) {
    quitting.request(0);
    ASSERT_EQ(shell.events.size(), 1u);
    EXPECT_EQ(std::get<0>(shell.events[0]), "main");
    EXPECT_EQ(std::get<1>(shell.events[0]), "qm:quitting");
    ASSERT_EQ(shell.timers.size(), 1u);
    EXPECT_EQ(shell.timers[0].first, std::chrono::milliseconds(3000));
    EXPECT_THAT(shell.log, IsEmpty()) << "still running while the page saves";

    quitting.request(0);  // asked again while waiting: nothing new
    EXPECT_EQ(shell.events.size(), 1u);
    quitting.pageReady();
    quitting.pageReady();
    boundPasses();  // the bound after the answer changes nothing either
    EXPECT_THAT(shell.log, ElementsAre("quit:0"));
}

TEST_F(QuitHandshakeTest, GivesUpAfterTheBoundAndSaysSo) {
    quitting.request(3);
    EXPECT_THAT(shell.log, IsEmpty());
    ::testing::internal::CaptureStderr();
    boundPasses();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[host] quit without the page's answer\n");
    EXPECT_THAT(shell.log, ElementsAre("quit:3"));
    quitting.pageReady();  // too late
    EXPECT_THAT(shell.log, ElementsAre("quit:3"));
}

TEST_F(QuitHandshakeTest, AnAnswerNobodyAskedForDoesNotQuit) {
    quitting.pageReady();
    EXPECT_THAT(shell.log, IsEmpty());
    quitting.request(0);
    EXPECT_EQ(shell.events.size(), 1u) << "a later quit still asks the page";
}

TEST_F(QuitHandshakeTest, WithoutAMainWindowQuitsAtOnce) {
    shell.windows.clear();
    quitting.request(0);
    EXPECT_THAT(shell.events, IsEmpty());
    EXPECT_THAT(shell.log, ElementsAre("quit:0"));
}

}  // namespace
}  // namespace qimu::testing
