#include "core/mirror_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_shell.h"

namespace qimu::testing {
namespace {

namespace fs = std::filesystem;

std::string framed(std::string_view contents, std::int64_t savedAt) {
    return mirrorHeader(contents, savedAt) + std::string(contents);
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(MirrorFormat, ReadsBackWhatItFramed) {
    for (const std::string& contents : {std::string(), std::string("{\"todos\":[\"栖木\"]}"),
                                        std::string(100000, 'x') + "\n尾"}) {
        const auto decoded = decodeMirror(framed(contents, 1700000000123));
        ASSERT_TRUE(std::holds_alternative<MirrorCopy>(decoded)) << std::get<std::string>(decoded);
        EXPECT_EQ(std::get<MirrorCopy>(decoded).contents, contents);
        EXPECT_EQ(std::get<MirrorCopy>(decoded).savedAt, 1700000000123);
    }
}

TEST(MirrorFormat, DamagedOrForeignFilesAreNamedNeverReadAsData) {
    const std::string good = framed("{\"todos\":[1,2,3]}", 42);
    auto flipped = [&](size_t at) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return bytes;
    };
    auto withFormat = [&](std::uint32_t format) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>((format >> (8 * i)) & 0xff);
        return bytes;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"", "本机副本已损坏：文件不完整"},
        {good.substr(0, 5), "本机副本已损坏：文件不完整"},
        {good.substr(0, 20), "本机副本已损坏：文件不完整"},
        {good.substr(0, good.size() - 1), "本机副本已损坏：文件不完整"},
        {good + "x", "本机副本已损坏：文件末尾有多余内容"},
        {flipped(good.size() - 2), "本机副本已损坏：校验和不符"},  // contents
        {flipped(16), "本机副本已损坏：校验和不符"},               // savedAt
        {flipped(12), "本机副本已损坏：校验和不符"},               // the checksum itself
        {flipped(0), "本机副本已损坏：文件头无效"},
        {"{\"todos\":[]} and more text than a header", "本机副本已损坏：文件头无效"},
        {withFormat(0), "本机副本已损坏：文件头无效"},
        {withFormat(2), "本机副本来自更新的版本（格式 2）"},
        {withFormat(2).substr(0, 14), "本机副本来自更新的版本（格式 2）"},
    };
    for (const auto& [bytes, expected] : cases) {
        const auto decoded = decodeMirror(bytes);
        ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << expected;
        EXPECT_EQ(std::get<std::string>(decoded), expected) << bytes.size() << " bytes";
    }
}

struct MirrorFileTest : ::testing::Test {
    FakeShell shell;
    fs::path folder = fs::temp_directory_path() / ("qimu-mirror-" + std::to_string(::getpid()));
    fs::path path = folder / "mirror.bin";
    std::optional<MirrorFile> mirror;

    MirrorFileTest() {
        fs::remove_all(folder);
        open();
    }
    ~MirrorFileTest() override {
        mirror.reset();
        fs::remove_all(folder);
    }
    void open() {
        mirror.emplace(path.string(),
                       [this](std::function<void()> task) { shell.runOnMain(std::move(task)); });
    }
    // Runs main-thread tasks until every capture has its answer.
    void settle(std::vector<Captured*> calls) {
        for (int i = 0; i < 2000; ++i) {
            shell.runMainTasks();
            if (std::ranges::all_of(calls, [](Captured* c) { return c->calls > 0; })) return;
            ::usleep(5000);
        }
        FAIL() << "no answer";
    }
    Result read() {
        Captured got;
        mirror->read(got.reply());
        settle({&got});
        return *got.result;
    }
    Result write(const std::string& contents, std::int64_t savedAt) {
        Captured got;
        mirror->write(contents, savedAt, got.reply());
        settle({&got});
        return *got.result;
    }
};

TEST_F(MirrorFileTest, WritesDurablyAndReadsBack) {
    EXPECT_EQ(read().value, Json()) << "no copy yet: null";
    const std::string contents = "{\"todos\":[{\"title\":\"明天下午3点开会\"}]}";
    const Result written = write(contents, 1700000000000);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.value, (Json{{"savedAt", 1700000000000}}));
    EXPECT_EQ(read().value, (Json{{"contents", contents}, {"savedAt", 1700000000000}}));

    // One file, private to the user, no temporary files left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    ASSERT_TRUE(write("{}", 1700000000001).ok);
    mirror.reset();  // a restart
    open();
    EXPECT_EQ(read().value, (Json{{"contents", "{}"}, {"savedAt", 1700000000001}}));
}

TEST_F(MirrorFileTest, AnUnusableFileIsReportedAndMovedAside) {
    ASSERT_TRUE(write("{\"todos\":[1]}", 5).ok);
    std::string bytes = slurp(path);
    bytes.resize(bytes.size() - 3);  // torn
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_EQ(read().error, "本机副本已损坏：文件不完整");
    EXPECT_EQ(slurp(folder / "mirror.bin.bad"), bytes) << "kept for whoever wants to rescue it";
    EXPECT_EQ(read().value, Json()) << "the damaged file is no longer in the way";
    ASSERT_TRUE(write("{\"todos\":[2]}", 6).ok);
    EXPECT_EQ(read().value["contents"], "{\"todos\":[2]}");
}

TEST_F(MirrorFileTest, WritesThatQueueUpAreCoalescedIntoTheNewest) {
    // A FIFO in place of the file holds the worker inside a read until this test lets it go.
    fs::create_directories(folder);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Captured heldRead, first, second, third;
    mirror->read(heldRead.reply());
    const int fifo = ::open(path.c_str(), O_WRONLY);  // returns once the worker opened it
    ASSERT_GE(fifo, 0);
    mirror->write("first", 1, first.reply());
    mirror->write("second", 2, second.reply());
    mirror->write("third", 3, third.reply());
    ::close(fifo);
    settle({&heldRead, &first, &second, &third});

    EXPECT_FALSE(heldRead.result->ok);
    for (Captured* write : {&first, &second, &third}) {
        ASSERT_TRUE(write->result->ok) << write->result->error;
        EXPECT_EQ(write->result->value, (Json{{"savedAt", 3}})) << "answered with the newest";
    }
    EXPECT_EQ(slurp(path), framed("third", 3));
}

TEST_F(MirrorFileTest, APendingWriteIsFinishedWhenTheAppEnds) {
    mirror->write("{\"last\":true}", 9, [](Result) {});
    mirror.reset();
    EXPECT_EQ(slurp(path), framed("{\"last\":true}", 9));
}

TEST_F(MirrorFileTest, FailuresAreAnswered) {
    fs::create_directories(folder);
    std::ofstream(folder / "blocker") << "a file where a folder should be";
    mirror.emplace((folder / "blocker" / "mirror.bin").string(),
                   [this](std::function<void()> task) { shell.runOnMain(std::move(task)); });
    EXPECT_TRUE(write("{}", 1).error.starts_with("写入本机副本失败：")) << write("{}", 1).error;
    EXPECT_TRUE(read().error.starts_with("读取本机副本失败：")) << read().error;
}

}  // namespace
}  // namespace qimu::testing
