#pragma once

// Small POSIX file helpers shared by the commands that write files.

#include <optional>
#include <string>
#include <string_view>

namespace qimu {

// Owns one file descriptor.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset();
    // Closes now and reports a failed close (a late write error on some file systems).
    std::optional<std::string> close();

  private:
    int fd_;
};

// The text of an errno value.
std::string describeErrno(int error);

// Writes all of `data`, continuing after partial writes and retrying interrupted ones; returns
// the failure's description.
std::optional<std::string> writeAll(int fd, std::string_view data);

}  // namespace qimu
