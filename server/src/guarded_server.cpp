#include "guarded_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "http.h"

namespace qimu {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting connection looks whether the server is stopping.
constexpr int kStopCheckMs = 200;

// One thread per connection: a connection waiting for a slow client holds no one else's
// thread. The connection caps bound how many there are.
class ThreadPerConnection : public httplib::TaskQueue {
  public:
    void enqueue(std::function<void()> fn) override {
        std::lock_guard lock(mutex_);
        ++running_;
        std::thread([this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(mutex_);
            if (--running_ == 0) done_.notify_all();
        }).detach();
    }
    // Waits for every connection to end; the server stops them once it stops listening.
    void shutdown() override {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable done_;
    int running_ = 0;
};

std::string ipText(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text,
                  sizeof text);
    return text;
}

int portOf(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    return 0;
}

sockaddr_storage peerOf(socket_t sock) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    return addr;
}

// The connection as the library reads and writes it. Reads stop at the current phase's
// deadline and byte budget; the reason is kept for the answer.
class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(socket_t sock, const ConnectionLimits& limits, std::function<bool()> stopping)
        : sock_(sock), limits_(limits), stopping_(std::move(stopping)) {}

    // Waits for the next request of a kept-alive connection; false when none comes in time.
    bool awaitRequest() {
        if (begin_ < end_) return true;
        return waitFor(POLLIN, Clock::now() + limits_.idleTime);
    }
    void startHeaders() {
        deadline_ = Clock::now() + limits_.headerTime;
        budget_ = limits_.headerBytes;
        newlines_ = 0;
        inHeaders_ = true;
        cut_ = 0;
    }
    void startBody(size_t maxBody) {
        deadline_ = Clock::now() + limits_.bodyTime;
        // Chunk framing comes on top of the body; decoded, it is checked against the limit
        // again.
        budget_ = maxBody + maxBody / 8 + 4096;
        inHeaders_ = false;
    }
    void closeAfterAnswer(size_t declaredBody = 0) {
        mustClose_ = true;
        declared_ = declaredBody;
    }
    // Before closing a connection whose request was not read to its end: reads (and drops) what
    // the client is still sending for a moment, so that it can read the answer before the close
    // resets the connection.
    void drain() {
        shutdown(sock_, SHUT_WR);
        // A body refused by its declared length is taken in full when it is not too large, so
        // that a client that sends it all before reading learns why.
        size_t most = declared_ ? std::min<size_t>(declared_, 64 * 1024 * 1024) : 1024 * 1024;
        auto until = Clock::now() + std::chrono::seconds(declared_ ? 10 : 1);
        for (size_t dropped = begin_ < end_ ? end_ - begin_ : 0;
             dropped < most && waitFor(POLLIN, until);) {
            ssize_t n = recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) break;
            dropped += size_t(n);
        }
    }
    bool mustClose() const { return mustClose_ || cut_ != 0; }
    int cut() const { return cut_; }

    bool is_readable() const override { return begin_ < end_; }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        if (cut_) return -1;
        if (begin_ == end_) {
            if (!waitFor(POLLIN, deadline_)) {
                if (!stopping_()) cut_ = 408;
                return -1;
            }
            ssize_t n = recv(sock_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) return -1;
            begin_ = 0;
            end_ = size_t(n);
        }
        size_t n = std::min({size, end_ - begin_, budget_});
        if (n == 0) {
            cut_ = inHeaders_ ? 431 : 413;
            return -1;
        }
        std::memcpy(ptr, buffer_.data() + begin_, n);
        if (inHeaders_) {
            newlines_ += size_t(std::count(ptr, ptr + n, '\n'));
            // The request line, the headers and the empty line that ends them.
            if (newlines_ > limits_.headerCount + 2) {
                cut_ = 431;
                return -1;
            }
        }
        begin_ += n;
        budget_ -= n;
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(POLLOUT, Clock::now() + limits_.writeTime)) return -1;
        return send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        auto addr = peerOf(sock_);
        ip = ipText(addr);
        port = portOf(addr);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
        ip = ipText(addr);
        port = portOf(addr);
    }
    socket_t socket() const override { return sock_; }

  private:
    // Polls in short steps, so that a stopping server does not wait for slow clients.
    bool waitFor(short events, Clock::time_point until) const {
        for (;;) {
            if (stopping_()) return false;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{sock_, events, 0};
            int r = poll(&p, 1, int(std::min<long>(left.count(), kStopCheckMs)));
            if (r > 0) return true;
            if (r < 0 && errno != EINTR) return false;
        }
    }

    socket_t sock_;
    const ConnectionLimits& limits_;
    std::function<bool()> stopping_;
    std::array<char, 16 * 1024> buffer_;
    size_t begin_ = 0, end_ = 0;
    Clock::time_point deadline_;
    size_t budget_ = 0;
    size_t newlines_ = 0;
    bool inHeaders_ = true;
    bool mustClose_ = false;
    size_t declared_ = 0;  // the length of a body refused before it was read
    int cut_ = 0;
};

// The connection this thread serves, for the checks that run inside the library.
thread_local ConnectionStream* tConnection = nullptr;

// A short answer written straight to a connection that is not served.
void turnAway(socket_t sock, int status, const char* reason, const std::string& message) {
    std::string body =
        json{{"ok", false}, {"error", "TOO_MANY_CONNECTIONS"}, {"message", message}}.dump();
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                         "\r\nContent-Type: application/json; charset=utf-8\r\nConnection: "
                         "close\r\nRetry-After: 10\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Take what the client already sent, so that the close does not reset the connection and
    // lose the answer.
    shutdown(sock, SHUT_WR);
    std::array<char, 4096> drop;
    pollfd p{sock, POLLIN, 0};
    for (int i = 0; i < 4 && poll(&p, 1, 50) > 0 && recv(sock, drop.data(), drop.size(), 0) > 0;)
        ++i;
}

bool isDigits(const std::string& s) {
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool equalsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Refuses a request whose framing is ambiguous or that this server does not take, before its
// body is read; its unread body then ends the connection.
httplib::Server::HandlerResponse checkFraming(
    const httplib::Request& req, httplib::Response& res,
    const std::function<size_t(const httplib::Request&)>& bodyLimit) {
    auto stop = [&](int status, const char* code, const char* message, size_t declared = 0) {
        refuse(res, status, code, message);
        res.set_header("Connection", "close");
        if (tConnection) tConnection->closeAfterAnswer(declared);
        return httplib::Server::HandlerResponse::Handled;
    };
    size_t lengths = req.get_header_value_count("Content-Length");
    size_t encodings = req.get_header_value_count("Transfer-Encoding");
    const std::string& length = req.get_header_value("Content-Length");
    if (lengths > 1 || (lengths == 1 && !isDigits(length)) || (lengths && encodings) ||
        encodings > 1 ||
        (encodings == 1 && !equalsNoCase(req.get_header_value("Transfer-Encoding"), "chunked")))
        return stop(400, "BAD_REQUEST", "请求格式不正确");
    // The application never compresses what it sends; a compressed body could expand far past
    // any limit before it is judged.
    if (req.has_header("Content-Encoding") &&
        !equalsNoCase(req.get_header_value("Content-Encoding"), "identity"))
        return stop(415, "UNSUPPORTED_ENCODING", "不支持压缩的请求内容");
    if (lengths && std::stoull(length) > bodyLimit(req))
        return stop(413, "PAYLOAD_TOO_LARGE", "请求内容太大", std::stoull(length));
    return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace

int cutStatus() { return tConnection ? tConnection->cut() : 0; }

GuardedServer::GuardedServer(ConnectionLimits limits,
                             std::function<size_t(const httplib::Request&)> bodyLimit)
    : limits_(limits), bodyLimit_(std::move(bodyLimit)) {
    new_task_queue = [this] {
        // Made as listening starts: the library listens with a backlog of 5, too few when many
        // clients connect at once. Listening again only changes the backlog.
        ::listen(svr_sock_, 1024);
        return new ThreadPerConnection;
    };
    // Only said in the answers' Keep-Alive header: the connection loop below does the waiting.
    set_keep_alive_timeout(limits.idleTime.count());
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (commonHeaders_) commonHeaders_(req, res);
        return checkFraming(req, res, bodyLimit_);
    });
}

bool GuardedServer::admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& mine = perAddress_[address];
    if (mine >= limits_.perAddress || total_ >= limits_.total) {
        if (mine == 0) perAddress_.erase(address);
        return false;
    }
    ++mine;
    ++total_;
    return true;
}

void GuardedServer::release(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (--perAddress_[address] == 0) perAddress_.erase(address);
    --total_;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    std::string address = ipText(peerOf(sock));
    if (!admit(address)) {
        turnAway(sock, 429, "Too Many Requests", "连接太多，请稍后再试");
    } else {
        ConnectionStream stream(sock, limits_, [this] { return stopping(); });
        tConnection = &stream;
        for (size_t served = 0; served < keep_alive_max_count_; ++served) {
            if (!stream.awaitRequest()) break;
            stream.startHeaders();
            bool closed = false;
            bool last = served + 1 == keep_alive_max_count_ || stopping();
            bool answered = process_request(stream, last, closed, [&](httplib::Request& req) {
                // A method without a body that still announces one leaves it unread.
                bool announcesBody =
                    req.has_header("Content-Length") || req.has_header("Transfer-Encoding");
                if (announcesBody &&
                    (req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS"))
                    stream.closeAfterAnswer();
                stream.startBody(bodyLimit_(req));
            });
            if (!answered || closed || stream.mustClose()) {
                if (answered && stream.mustClose()) stream.drain();
                break;
            }
        }
        tConnection = nullptr;
        release(address);
    }
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
}

}  // namespace qimu
