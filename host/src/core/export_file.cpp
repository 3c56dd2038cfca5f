#include "export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qimu {
namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string describe(int error) { return std::strerror(error); }

}  // namespace

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view contents) {
    Fd file{::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
    if (file.fd < 0) return describe(errno);
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(file.fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return describe(errno);
        if (n == 0) return std::string("写入了 0 字节");
        done += static_cast<size_t>(n);
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && errno != EINTR) return describe(errno);
    return std::nullopt;
}

}  // namespace qimu
