// The HTTP server with the guards a server on the open internet needs beyond what the library
// gives: every connection on a thread of its own (a slow client holds only its own thread),
// caps on connections per client address and in total, deadlines for a request's headers and
// body (a client trickling bytes is cut off), byte budgets for headers and bodies read off the
// socket (a chunked body cannot grow past its endpoint's limit), and strict framing checks
// before any body is read.
#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qimu {

struct ConnectionLimits {
    int perAddress = 32;                  // open connections of one client address
    int total = 1000;                     // open connections in all
    std::chrono::seconds headerTime{10};  // from a request's first byte to its last header
    std::chrono::seconds bodyTime{120};   // from the last header to the body's last byte
    std::chrono::seconds idleTime{15};    // a kept-alive connection waiting for its next request
    std::chrono::seconds writeTime{30};   // a client not taking the answer
    size_t headerBytes = 16 * 1024;       // request line and headers
    size_t headerCount = 64;
};

// Why the guards stopped reading the current request; 0 when they did not. The HTTP status
// that says it: 408 too slow, 413 body too large, 431 headers too large.
int cutStatus();

class GuardedServer : public httplib::Server {
  public:
    // `bodyLimit` gives the largest body a request may carry, judged by its method and path
    // once its headers are read.
    GuardedServer(ConnectionLimits limits,
                  std::function<size_t(const httplib::Request&)> bodyLimit);

    // Runs first for every request whose headers were read, before any check or route: for
    // headers every answer carries.
    void setCommonHeaders(std::function<void(const httplib::Request&, httplib::Response&)> fn) {
        commonHeaders_ = std::move(fn);
    }

  private:
    bool process_and_close_socket(socket_t sock) override;
    bool stopping() const { return svr_sock_ == INVALID_SOCKET; }
    // Counts a connection of `address`; false when it is one too many.
    bool admit(const std::string& address);
    void release(const std::string& address);

    ConnectionLimits limits_;
    std::function<size_t(const httplib::Request&)> bodyLimit_;
    std::function<void(const httplib::Request&, httplib::Response&)> commonHeaders_;
    std::mutex mutex_;
    std::unordered_map<std::string, int> perAddress_;
    int total_ = 0;
};

}  // namespace qimu
