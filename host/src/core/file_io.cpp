#include "file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qimu {

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> Fd::close() {
    const int fd = fd_;
    fd_ = -1;
    // After EINTR the descriptor is already released on Linux: retrying could close another one.
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return describeErrno(errno);
    return std::nullopt;
}

std::string describeErrno(int error) { return std::strerror(error); }

std::optional<std::string> writeAll(int fd, std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return describeErrno(errno);
        if (n == 0) return std::string("写入了 0 字节");
        done += static_cast<size_t>(n);
    }
    return std::nullopt;
}

}  // namespace qimu
