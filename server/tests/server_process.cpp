/*
 * Runs the server binary as a child process for the tests and talks to it. ServerProcess spawns it
 * with --port 0, learns the port from its first line on stdout, and then sends HTTP requests
 * through httplib, while operator commands run the same binary to completion on the same data
 * folder through runServerCommand. When QIMU_TEST_POSTGRES names a file, each data folder gets its
 * own PostgreSQL schema and every spawn is handed its --database address; otherwise the server
 * keeps SQLite in the folder. RawConnection sends hand-made bytes over a plain TCP socket. A
 * running server is ended by SIGTERM in the destructor or by kill9, after which the destructor
 * does nothing.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "db/postgres.h"
#include "db/sqlite.h"

// Handed to posix_spawn, so children inherit the test's environment, TZ changes included.
extern char** environ;

namespace qimu::test {

namespace {

// A child that exits early (or a server killed on purpose) must fail a write, not end the tests.
void ignoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

// Starts the server binary with `args`, its standard streams connected to the given fds.
pid_t spawnServer(const std::vector<std::string>& args, int in, int out, int err) {
    ignoreSigpipe();
    // QIMU_SERVER_BIN becomes argv[0] and the path that is run.
    std::vector<std::string> all{QIMU_SERVER_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // posix_spawn takes non-const char*; the strings in `all` live until it returns.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Inside the child the given fds become 0, 1 and 2; the pipe ends were made O_CLOEXEC, so
    // after exec only the standard streams remain.
    posix_spawn_file_actions_adddup2(&fa, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err, STDERR_FILENO);
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp, so argv[0] must be a path; failure comes back as rc, not
    // errno.
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
    return pid;
}

// Reads until EOF or an error; EOF arrives only when every write end of the pipe is closed.
std::string readAll(int fd) {
    std::string s;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0) s.append(buf.data(), n);
    return s;
}

// The socket folder of the test cluster, empty without one.
const std::string& clusterDir() {
    // Read once, on first use: the first line of the file QIMU_TEST_POSTGRES names; an unset or
    // empty variable means SQLite and yields an empty folder.
    static const std::string dir = [] {
        const char* info = std::getenv("QIMU_TEST_POSTGRES");
        std::string d;
        if (info && *info) {
            std::ifstream in(info);
            if (!std::getline(in, d) || d.empty())
                throw std::runtime_error(std::string("no PostgreSQL cluster described in ") + info);
        }
        return d;
    }();
    return dir;
}

// A Unix-socket URL whose host is a socket folder; `options` is appended as-is, so it must start
// with '&'.
std::string clusterUrl(const std::string& options = "", const std::string& socketDir = "") {
    return "postgresql:///postgres?host=" + (socketDir.empty() ? clusterDir() : socketDir) +
           "&user=qimu" + options;
}

}  // namespace

bool onPostgres() { return !clusterDir().empty(); }

std::filesystem::path clusterSocket() {
    return std::filesystem::path(clusterDir()) / ".s.PGSQL.5432";
}

std::unique_ptr<sql::Db> openCluster() { return std::make_unique<sql::PgDb>(clusterUrl()); }

std::string databaseUrl(const std::filesystem::path& dataDir, const std::string& socketDir) {
    if (!onPostgres()) return "";
    // Folder names are random: a schema named by their hash is as fresh as the folder.
    std::string schema = "t" + std::to_string(std::hash<std::string>{}(dataDir.string()));
    // Shared by every caller in the process under the mutex, so each schema is created at most
    // once per process.
    static std::mutex mutex;
    static std::set<std::string> made;
    std::lock_guard lock(mutex);
    if (made.insert(schema).second)
        sql::PgDb(clusterUrl()).exec(("CREATE SCHEMA IF NOT EXISTS " + schema).c_str());
    // search_path is set through the options parameter (%3D is '='), so the server's unqualified
    // tables land in this folder's schema.
    return clusterUrl("&application_name=" + schema + "&options=-csearch_path%3D" + schema,
                      socketDir);
}

std::unique_ptr<sql::Db> openDatabase(const std::filesystem::path& dataDir) {
    if (onPostgres()) return std::make_unique<sql::PgDb>(databaseUrl(dataDir));
    return std::make_unique<sql::SqliteDb>((dataDir / "qimu.db").string());
}

// mkdtemp fills in the XXXXXX and creates the folder, or the constructor throws.
TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qimu-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be removed does not abort
    // the destructor.
    std::filesystem::remove_all(path_, ec);
}

RunResult runServerCommand(const std::vector<std::string>& given, const std::string& input,
                           bool sqlite) {
    std::vector<std::string> args = given;
    // The folder is the argument after --data; with no --data, or --data last, no address is
    // added.
    auto data = std::find(args.begin(), args.end(), "--data");
    if (onPostgres() && !sqlite && data != args.end() && data + 1 != args.end())
        args.insert(args.begin(), {"--database", databaseUrl(data[1])});
    int inPipe[2], outPipe[2], errPipe[2];
    // O_CLOEXEC on every end, so the child keeps only its dup'd copies and no other child inherits
    // these ends.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = spawnServer(args, inPipe[0], outPipe[1], errPipe[1]);
    // The parent closes the child's ends; otherwise reading out and err would never see EOF.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    (void)!write(inPipe[1], input.data(), input.size());
    // Closing stdin gives the child EOF.
    close(inPipe[1]);
    std::string err;
    // stderr is drained on its own thread while stdout is read here; reading one after the other
    // could stall once the child fills the other pipe.
    std::thread errReader([&] { err = readAll(errPipe[0]); });
    std::string out = readAll(outPipe[0]);
    errReader.join();
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // -1 when the child did not exit normally, e.g. it was killed by a signal.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
}

ServerProcess::ServerProcess(std::filesystem::path dataDir, std::vector<std::string> extra,
                             bool sqlite)
    : dataDir_(std::move(dataDir)), sqlite_(sqlite) {
    // Port 0 lets the system pick a free port, which the server reports on its first line.
    std::vector<std::string> args{"--port", "0", "--data", dataDir_.string()};
    if (onPostgres() && !sqlite_) args.insert(args.end(), {"--database", databaseUrl(dataDir_)});
    args.insert(args.end(), extra.begin(), extra.end());
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    // stdin and stderr both go to /dev/null.
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    // The request log is not needed by the tests.
    pid_ = spawnServer(args, devNull, outPipe[1], devNull);
    close(devNull);
    close(outPipe[1]);

    // The first line is "listening on http://127.0.0.1:PORT".
    std::string line;
    char c;
    while (read(outPipe[0], &c, 1) == 1 && c != '\n') line += c;
    close(outPipe[0]);
    auto colon = line.rfind(':');
    if (line.rfind("listening on http://127.0.0.1:", 0) != 0 || colon == std::string::npos) {
        // The destructor does not run for a constructor that throws, so the child is killed and
        // reaped here.
        kill9();
        throw std::runtime_error("server did not start: '" + line + "'");
    }
    port_ = std::stoi(line.substr(colon + 1));
}

ServerProcess::~ServerProcess() {
    // -1 after kill9, so a killed server is not signalled or waited for twice.
    if (pid_ <= 0) return;
    // SIGTERM lets the server shut down; waitpid reaps it.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Marks the process gone, so the destructor does not signal a reaped pid the system may have
    // reused.
    pid_ = -1;
}

// A fresh client on each call, with a 30-second read timeout.
httplib::Client ServerProcess::client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(30, 0);
    return c;
}

Reply ServerProcess::send(const std::string& method, const std::string& path,
                          const std::string& body, const std::string& contentType,
                          const std::string& token, const httplib::Headers& extra) const {
    auto c = client();
    httplib::Headers headers = extra;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = headers;
    req.body = body;
    if (!contentType.empty()) req.set_header("Content-Type", contentType);
    auto res = c.send(req);
    Reply r;
    // No response at all (refused, timed out, reset): status 0 and a null body.
    if (!res) return r;
    r.status = res->status;
    r.headers = res->headers;
    // Parsing without exceptions: a body that is not JSON becomes a discarded value instead of
    // throwing.
    r.body = json::parse(res->body, nullptr, false);
    return r;
}

Reply ServerProcess::call(const std::string& method, const std::string& path, const json& body,
                          const std::string& token, const httplib::Headers& headers) const {
    // A null body sends neither a body nor a Content-Type.
    return body.is_null() ? send(method, path, "", "", token, headers)
                          : send(method, path, body.dump(), "application/json", token, headers);
}

std::string ServerProcess::anonymousToken() const {
    auto r = call("POST", "/api/auth/anonymous", json::object());
    if (r.status != 200 || !r.body.contains("token"))
        throw std::runtime_error("anonymous sign-in failed");
    return r.body["token"];
}

// The log holds whitespace-separated phone and code pairs; the last code for `phone` wins, and an
// empty string means none.
std::string ServerProcess::lastSmsCode(const std::string& phone) const {
    std::ifstream in(dataDir_ / "dev-sms.log");
    std::string p, c, code;
    while (in >> p >> c)
        if (p == phone) code = c;
    return code;
}

ServerProcess::Identity ServerProcess::phoneAccount(const std::string& phone) const {
    // Asks for a code, then verifies with the one the development sender logged; either failure
    // throws with the server's reply.
    auto sent = call("POST", "/api/auth/otp/send", {{"phone", phone}});
    if (sent.body.value("ok", false) != true)
        throw std::runtime_error("SMS code not sent: " + sent.body.dump());
    auto r = call("POST", "/api/auth/otp/verify", {{"phone", phone}, {"code", lastSmsCode(phone)}});
    if (r.body.value("ok", false) != true)
        throw std::runtime_error("SMS sign-in failed: " + r.body.dump());
    return {r.body["token"], r.body["uid"]};
}

long ServerProcess::peakMemoryKb() const {
    // Finds the number after "VmHWM:" in the process's status file; 0 if the file or the line is
    // absent.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    long kb = 0;
    while (in >> word)
        if (word == "VmHWM:") in >> kb;
    return kb;
}

// Binding to `from` before connecting makes the server see that address as the client; any failure
// leaves fd_ at -1.
RawConnection::RawConnection(int port, const std::string& from) {
    ignoreSigpipe();
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; the loop covers
        // partial writes.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

std::string RawConnection::receive(int seconds) {
    std::string got;
    // One deadline for the whole call; each poll waits only for the time left.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::array<char, 4096> buf;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd_, POLLIN, 0};
        // With 0 seconds, poll returns at once, so only what has already arrived is read; the loop
        // also stops on EOF or an error.
        if (poll(&p, 1, int(std::max<long>(left.count(), 0))) <= 0) break;
        ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        got.append(buf.data(), size_t(n));
    }
    return got;
}

int RawConnection::status(int seconds) { return statusOf(receive(seconds)); }

int statusOf(const std::string& answer) {
    // Needs the "HTTP/1.1 " prefix and 12 characters: "HTTP/1.1 404 Not Found" gives "404", so
    // 404.
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
    return std::atoi(answer.substr(9, 3).c_str());
}

RunResult ServerProcess::command(std::vector<std::string> args, const std::string& input) const {
    // --data goes first so runServerCommand finds it and adds the database address; sqlite_
    // carries this server's choice over.
    args.insert(args.begin(), {"--data", dataDir_.string()});
    return runServerCommand(args, input, sqlite_);
}

}  // namespace qimu::test
