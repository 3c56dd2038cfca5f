#pragma once

// A durable copy of the page's local mirror in one file of the data folder. Web storage has a
// quota (5 MiB in WebKit, less with Chinese text); this file has none. Reads and writes run on a
// worker thread, so the main loop never waits for the disk, and a write is answered only once it
// is on disk.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "result.h"

namespace qimu {

// The file is a header followed by the contents (UTF-8 text as the page gave it):
//   magic "QMMIRROR" | format u32 | CRC-32 u32 | savedAt i64 | length u64 | contents
// little-endian; the CRC covers everything after itself. A torn, truncated, foreign or newer file
// is recognised instead of being read as data.
inline constexpr std::uint32_t kMirrorFormat = 1;
inline constexpr std::size_t kMirrorHeaderSize = 32;

std::string mirrorHeader(std::string_view contents, std::int64_t savedAt);

struct MirrorCopy {
    std::string contents;
    std::int64_t savedAt = 0;
};

// The copy held by a whole file, or why these bytes are not one (a sentence for the page). The
// contents are taken out of `file` in place: a copy can be many megabytes.
std::variant<MirrorCopy, std::string> decodeMirror(std::string file);

class MirrorFile {
  public:
    using Post = std::function<void(std::function<void()>)>;

    // `toMain` runs a task on the main thread; every answer is given from there.
    MirrorFile(std::string path, Post toMain);
    MirrorFile(const MirrorFile&) = delete;
    MirrorFile& operator=(const MirrorFile&) = delete;
    // Writes what is still pending, then stops the worker.
    ~MirrorFile();

    // Replaces the file atomically with `contents`. Writes that queue up behind the one being
    // written are coalesced: only the newest reaches the disk, and each of them is answered
    // ({savedAt} of the one written) once it is durable.
    void write(std::string contents, std::int64_t savedAt, Reply reply);

    // Answers {contents, savedAt}, null when there is no copy yet, or an error. An unusable file
    // is moved aside (path + ".bad") so that the next write cannot destroy what is left of it.
    void read(Reply reply);

    const std::string& path() const { return path_; }

  private:
    struct PendingWrite {
        std::string contents;
        std::int64_t savedAt = 0;
        std::vector<Reply> replies;
    };

    void work();
    Result writeNow(const PendingWrite& job);
    Result readNow();
    void answer(std::vector<Reply> replies, Result result);

    const std::string path_;
    const Post toMain_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<PendingWrite> pendingWrite_;
    std::vector<Reply> pendingReads_;
    bool stopping_ = false;
    std::thread worker_;  // last: starts once everything above exists
};

}  // namespace qimu
