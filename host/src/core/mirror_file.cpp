#include "mirror_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "file_io.h"

namespace qimu {
namespace {

constexpr std::string_view kMagic = "QMMIRROR";
constexpr std::size_t kCrcOffset = 12, kCoveredOffset = 16;

template <class T>
void putLittle(std::string& out, T value) {
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, bits >>= 8) out += static_cast<char>(bits & 0xff);
}

template <class T>
T getLittle(std::string_view in, std::size_t at) {
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = sizeof(T); i-- > 0;)
        bits = (bits << 8) | static_cast<unsigned char>(in[at + i]);
    return static_cast<T>(bits);
}

std::uint32_t crc(std::uint32_t running, std::string_view bytes) {
    return static_cast<std::uint32_t>(
        crc32_z(running, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// CRC-32 of the covered part of the header followed by the contents.
std::uint32_t checksum(std::string_view coveredHeader, std::string_view contents) {
    return crc(crc(crc32_z(0, nullptr, 0), coveredHeader), contents);
}

// Reads to the end, whatever the size said: the file may change while it is read.
std::optional<std::string> readWhole(int fd, std::string& out) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return describeErrno(errno);
    out.resize(std::max<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, 4096));
    std::size_t done = 0;
    for (;;) {
        if (done == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return describeErrno(errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return std::nullopt;
}

std::optional<std::string> syncDirectory(const std::string& directory) {
    Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir || ::fsync(dir.get()) != 0) return describeErrno(errno);
    return std::nullopt;
}

}  // namespace

std::string mirrorHeader(std::string_view contents, std::int64_t savedAt) {
    std::string covered;
    putLittle<std::int64_t>(covered, savedAt);
    putLittle<std::uint64_t>(covered, contents.size());
    std::string header(kMagic);
    putLittle<std::uint32_t>(header, kMirrorFormat);
    putLittle<std::uint32_t>(header, checksum(covered, contents));
    return header + covered;
}

// Why these bytes are not a copy, or nothing when they are one.
static std::optional<std::string> mirrorProblem(std::string_view file) {
    const std::string damaged = "本机副本已损坏：";
    if (!file.starts_with(kMagic))
        return file.size() < kMagic.size() ? damaged + "文件不完整" : damaged + "文件头无效";
    // The format comes first: a newer one may lay out everything after it differently.
    if (file.size() < kMagic.size() + 4) return damaged + "文件不完整";
    const auto format = getLittle<std::uint32_t>(file, kMagic.size());
    if (format > kMirrorFormat)
        return "本机副本来自更新的版本（格式 " + std::to_string(format) + "）";
    if (format == 0) return damaged + "文件头无效";
    if (file.size() < kMirrorHeaderSize) return damaged + "文件不完整";
    const auto length = getLittle<std::uint64_t>(file, kCoveredOffset + 8);
    const std::string_view body = file.substr(kMirrorHeaderSize);
    if (length > body.size()) return damaged + "文件不完整";
    if (length < body.size()) return damaged + "文件末尾有多余内容";
    const std::string_view covered =
        file.substr(kCoveredOffset, kMirrorHeaderSize - kCoveredOffset);
    if (getLittle<std::uint32_t>(file, kCrcOffset) != checksum(covered, body))
        return damaged + "校验和不符";
    return std::nullopt;
}

std::variant<MirrorCopy, std::string> decodeMirror(std::string file) {
    if (auto problem = mirrorProblem(file)) return *std::move(problem);
    const auto savedAt = getLittle<std::int64_t>(file, kCoveredOffset);
    file.erase(0, kMirrorHeaderSize);
    return MirrorCopy{std::move(file), savedAt};
}

MirrorFile::MirrorFile(std::string path, Post toMain)
    : path_(std::move(path)), toMain_(std::move(toMain)), worker_([this] { work(); }) {}

MirrorFile::~MirrorFile() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void MirrorFile::write(std::string contents, std::int64_t savedAt, Reply reply) {
    {
        std::lock_guard lock(mutex_);
        if (!pendingWrite_) pendingWrite_.emplace();
        pendingWrite_->contents = std::move(contents);
        pendingWrite_->savedAt = savedAt;
        pendingWrite_->replies.push_back(std::move(reply));
    }
    wake_.notify_one();
}

void MirrorFile::read(Reply reply) {
    {
        std::lock_guard lock(mutex_);
        pendingReads_.push_back(std::move(reply));
    }
    wake_.notify_one();
}

void MirrorFile::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pendingWrite_ || !pendingReads_.empty(); });
        // Writes first: a read then sees every write asked for before it.
        if (pendingWrite_) {
            PendingWrite job = std::move(*pendingWrite_);
            pendingWrite_.reset();
            lock.unlock();
            Result result = writeNow(job);
            answer(std::move(job.replies), std::move(result));
            lock.lock();
        } else if (!pendingReads_.empty()) {
            std::vector<Reply> replies = std::move(pendingReads_);
            pendingReads_.clear();
            lock.unlock();
            answer(std::move(replies), readNow());
            lock.lock();
        } else if (stopping_) {
            return;
        }
    }
}

void MirrorFile::answer(std::vector<Reply> replies, Result result) {
    toMain_([replies = std::move(replies), result = std::move(result)]() mutable {
        for (size_t i = 0; i + 1 < replies.size(); ++i) replies[i](result);
        if (!replies.empty()) replies.back()(std::move(result));  // a read may be megabytes
    });
}

// Write to a temporary file beside the copy, make it durable, then rename it over the copy and
// make the rename durable: after a crash the file is either the old copy or the new one.
Result MirrorFile::writeNow(const PendingWrite& job) {
    const auto fail = [](const std::string& why) {
        return Result::failure("写入本机副本失败：" + why);
    };
    const std::filesystem::path target(path_);
    const std::string directory = target.parent_path().string();
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) return fail(ec.message());

    std::string temp = path_ + ".XXXXXX";
    Fd file(::mkostemp(temp.data(), O_CLOEXEC));  // created with mode 0600
    if (!file) return fail(describeErrno(errno));
    auto error = writeAll(file.get(), mirrorHeader(job.contents, job.savedAt));
    if (!error) error = writeAll(file.get(), job.contents);
    if (!error && ::fsync(file.get()) != 0) error = describeErrno(errno);
    if (!error) error = file.close();
    if (!error && ::rename(temp.c_str(), path_.c_str()) != 0) error = describeErrno(errno);
    if (error) {
        ::unlink(temp.c_str());
        return fail(*error);
    }
    if (auto synced = syncDirectory(directory)) return fail(*synced);
    return Result::success(Json{{"savedAt", job.savedAt}});
}

Result MirrorFile::readNow() {
    Fd file(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return Result::success(nullptr);
        return Result::failure("读取本机副本失败：" + describeErrno(errno));
    }
    std::string bytes;
    if (auto error = readWhole(file.get(), bytes))
        return Result::failure("读取本机副本失败：" + *error);
    auto decoded = decodeMirror(std::move(bytes));
    if (auto* why = std::get_if<std::string>(&decoded)) {
        ::rename(path_.c_str(), (path_ + ".bad").c_str());
        return Result::failure(*why);
    }
    auto& copy = std::get<MirrorCopy>(decoded);
    Json answer = Json::object();  // filled by moves: the contents may be many megabytes
    answer["contents"] = std::move(copy.contents);
    answer["savedAt"] = copy.savedAt;
    return Result::success(std::move(answer));
}

}  // namespace qimu
