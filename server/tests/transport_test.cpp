// The server as an attacker on the network meets it: bodies past their limits in any framing,
// ambiguous framing, compressed bodies, too many headers, slow clients, floods of sign-ins and
// calls from pages of other sites.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "server_process.h"

namespace qimu::test {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a chunked body from 16 KiB chunks, each preceded by its hex size line, then adds the
// zero-size terminator. Chunks are added while sent < bytes, so the total is rounded up. For
// example, 100 * 1024 gives 7 chunks, or 112 KiB, and 64 MiB gives exactly 4096.
std::string chunked(size_t bytes) {
    std::string out;
    const std::string piece(16 * 1024, 'a');
    for (size_t sent = 0; sent < bytes; sent += piece.size()) {
        char size[16];
        // %zx writes the size in hex, so 16384 becomes "4000", as chunk framing requires.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Builds a raw POST with Connection: close. headers must end each line in CRLF, and the body is
// appended as is, with no Content-Length added. Each caller therefore supplies the framing it
// wants to test.
std::string post(const std::string& path, const std::string& headers, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + headers + "\r\n" +
           body;
}

TEST(Transport, FramingAndBodyLimits) {
    TempDir data;
    ServerProcess server(data.path());
    const std::string login = R"({"username":"nobody","password":"x"})";
    std::string manyHeaders;
    // 100 filler headers, expected to exceed what the server accepts (431).
    for (int i = 0; i < 100; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": 1\r\n";
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    // In the first case, the chunk size 24 is hex for 36, the byte length of the login JSON. That
    // sign-in fails, but with status 200, so 200 shows the body was read and parsed. A
    // Content-Length of 70000 is past 64 KiB and must be refused with no body sent at all.
    for (const Case& c : std::vector<Case>{
             {"chunked body within the limit",
              post("/api/auth/login",
                   "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
                   "24\r\n" + login + "\r\n0\r\n\r\n"),
              200},
             {"chunked sign-in body past 64 KB",
              post("/api/auth/login",
                   "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n",
                   chunked(100 * 1024)),
              413},
             {"length past the endpoint's limit, refused before the body",
              post("/api/auth/login", "Content-Type: application/json\r\nContent-Length: 70000\r\n",
                   ""),
              413},
             {"gzip",
              post("/api/auth/login", "Content-Encoding: gzip\r\nContent-Length: 4\r\n",
                   "\x1f\x8b\x08\x00"),
              415},
             {"br", post("/api/sync/doc", "Content-Encoding: br\r\nContent-Length: 2\r\n", "xx"),
              415},
             {"length and chunked together",
              post("/api/auth/login", "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
                   "0\r\n\r\n"),
              400},
             {"length twice",
              post("/api/auth/login", "Content-Length: 2\r\nContent-Length: 2\r\n", "{}"), 400},
             {"length not a number", post("/api/auth/login", "Content-Length: abc\r\n", ""), 400},
             {"another transfer coding",
              post("/api/auth/login", "Transfer-Encoding: gzip, chunked\r\n", "0\r\n\r\n"), 400},
             {"too many headers", post("/api/auth/login", manyHeaders, ""), 431},
             {"JSON sent as text",
              post("/api/auth/login",
                   "Content-Type: text/plain\r\nContent-Length: " + std::to_string(login.size()) +
                       "\r\n",
                   login),
              415},
         }) {
        // A fresh connection per case, since every request asks to close the connection.
        RawConnection conn(server.port());
        conn.send(c.request);
        EXPECT_EQ(conn.status(), c.status) << c.what;
    }
}

// Two 64 MiB chunked bodies, one to sign-in and one to the document endpoint, must not raise the
// server's memory to their size.
TEST(Transport, HugeBodiesLeaveMemoryBounded) {
    TempDir data;
    ServerProcess server(data.path());
    std::string token = server.anonymousToken();
    // Built once, then reused for both endpoints: 4096 chunks of 16 KiB.
    const std::string huge = chunked(64 * 1024 * 1024);
    for (const std::string& head : std::vector<std::string>{
             "POST /api/auth/login HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n",
             "PUT /api/sync/doc HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer " + token +
                 "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
         }) {
        RawConnection conn(server.port());
        conn.send(head);
        // send() reports whether every byte was taken. The test expects false, because the server
        // stops reading partway.
        bool allTaken = conn.send(huge);
        EXPECT_FALSE(allTaken) << "the server stops reading past the limit";
        conn.receive(5);
    }
    // Two 64 MB bodies once took their full size each; now the document's limit bounds them.
    long peak = server.peakMemoryKb();
    std::printf("[transport] peak memory after two 64 MB chunked bodies: %ld KiB\n", peak);
    // The limit is 120 MiB, expressed in KiB, which is below the 128 MiB the two bodies total.
    EXPECT_LT(peak, 120 * 1024);
    // The server still answers normally afterwards.
    EXPECT_EQ(server.call("GET", "/api/sync/doc", nullptr, token).status, 200);
}

TEST(Transport, SlowClientsDoNotLockOthersOut) {
    TempDir data;
    ServerProcess server(data.path());
    // 64 connections that never finish their headers, from one address.
    std::vector<std::unique_ptr<RawConnection>> slow;
    // 64 connections from the default address send a request line and Host but never the blank
    // line, so their headers never complete.
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server.port()));
        slow.back()->send("GET /api/catalog/branding HTTP/1.1\r\nHost: t\r\n");
    }
    auto started = Clock::now();
    // Another client is served at once.
    RawConnection other(server.port(), "127.0.0.2");
    other.send("GET /api/catalog/branding HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(other.status(), 200);
    // Past the per-address cap, connections are turned away at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    RawConnection* held = nullptr;
    int turnedAway = 0;
    // Each slow connection has either been refused with 429 or is still held open. The first held
    // one is kept for the timeout check.
    for (auto& c : slow) {
        if (statusOf(c->receive(0)) == 429)
            ++turnedAway;
        else if (!held)
            held = c.get();
    }
    // Exactly half of the 64 are turned away, so 32 are held for one address.
    EXPECT_EQ(turnedAway, 32);
    // The held ones are cut off when their headers do not come in time.
    ASSERT_TRUE(held);
    // The held connection must end with 408 once its header time runs out.
    std::string answer = held->receive(20);
    EXPECT_EQ(statusOf(answer), 408) << answer;
    std::printf("[transport] a stalled request was cut off after %.1f s\n",
                std::chrono::duration<double>(Clock::now() - started).count());
}

TEST(Transport, LoginFloodDoesNotStarveOtherRequests) {
    TempDir data;
    // The per-address sign-in and connection limits are raised so neither stops the flood. Any
    // refusal then has to come from the bound on password hashing.
    ServerProcess server(data.path(), {"--abuse-limit", "logins-per-address=100000/60",
                                       "--max-connections-per-address", "500"});
    // add-user reads the password from standard input.
    ASSERT_EQ(server.command({"add-user", "flooded"}, "right-password\n").exitCode, 0);
    std::string token = server.anonymousToken();
    std::atomic<int> refused{0}, checked{0}, other{0}, started{0}, running{0};
    std::vector<std::thread> flood;
    // 100 threads, each making one sign-in with a wrong password.
    for (int i = 0; i < 100; ++i)
        flood.emplace_back([&] {
            ++started;
            ++running;
            auto r = server.call("POST", "/api/auth/login",
                                 {{"username", "flooded"}, {"password", "wrong"}});
            // Each reply falls into one of three groups: 503 BUSY, 200 INVALID_CREDENTIALS
            // (counted as checked), or anything else. Only the first unexpected reply is printed.
            if (r.status == 503 && r.body["error"] == "BUSY")
                ++refused;
            else if (r.status == 200 && r.body["error"] == "INVALID_CREDENTIALS")
                ++checked;
            else if (++other == 1)
                std::printf("[transport] unexpected answer: %d %s\n", r.status,
                            r.body.dump().c_str());
            --running;
        });
    while (started < 50) std::this_thread::yield();
    auto start = Clock::now();
    auto doc = server.call("GET", "/api/sync/doc", nullptr, token);
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    // Records whether the flood was still going when the GET returned; this is used only in the
    // printed report.
    bool floodStillRunning = running > 0;
    for (auto& t : flood) t.join();
    EXPECT_EQ(doc.status, 200);
    EXPECT_EQ(other, 0);
    EXPECT_GT(refused, 0) << "password hashing is bounded, so a flood is partly turned away";
    EXPECT_GT(checked, 0);
    std::printf(
        "[transport] GET /sync/doc during the flood: %.3f s (flood %s); %d logins checked, "
        "%d turned away\n",
        took, floodStillRunning ? "still running" : "over", checked.load(), refused.load());
}

TEST(Transport, CorsOnlyForListedOrigins) {
    TempDir data;
    // Two listed origins: one exact, and one with a port wildcard.
    ServerProcess server(data.path(), {"--cors-origin", "https://web.example", "--cors-origin",
                                       "http://127.0.0.1:*"});
    struct Case {
        const char* origin;
        bool granted;
    };
    // The custom-scheme origin is expected to be granted without being listed. Origins that merely
    // begin with a listed origin, and the literal "null", are refused.
    for (const Case& c : std::vector<Case>{
             {"qimu://app", true},
             {"https://web.example", true},
             {"http://127.0.0.1:5173", true},
             {"https://evil.example", false},
             {"https://web.example.evil.example", false},
             {"http://127.0.0.1:5173.evil.example", false},
             {"null", false},
         }) {
        // Both the preflight OPTIONS and a plain GET must agree on the grant.
        for (const char* method : {"OPTIONS", "GET"}) {
            auto r = server.call(method, "/api/catalog/branding", nullptr, "",
                                 {{"Origin", c.origin}, {"Access-Control-Request-Method", "PUT"}});
            auto it = r.headers.find("Access-Control-Allow-Origin");
            if (c.granted) {
                ASSERT_NE(it, r.headers.end()) << c.origin << " " << method;
                // The header echoes the exact requesting origin rather than a wildcard.
                EXPECT_EQ(it->second, c.origin);
            } else {
                EXPECT_EQ(it, r.headers.end()) << c.origin << " " << method;
            }
        }
    }
}

}  // namespace
}  // namespace qimu::test
