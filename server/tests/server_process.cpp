#include "server_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qimu::test {

namespace {

// A child that exits early (or a server killed on purpose) must fail a write, not end the tests.
void ignoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

// Starts the server binary with `args`, its standard streams connected to the given fds.
pid_t spawnServer(const std::vector<std::string>& args, int in, int out, int err) {
    ignoreSigpipe();
    std::vector<std::string> all{QIMU_SERVER_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err, STDERR_FILENO);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) throw std::runtime_error("cannot start " + all[0]);
    return pid;
}

std::string readAll(int fd) {
    std::string s;
    std::array<char, 4096> buf;
    ssize_t n;
    while ((n = read(fd, buf.data(), buf.size())) > 0) s.append(buf.data(), n);
    return s;
}

}  // namespace

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qimu-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

RunResult runServerCommand(const std::vector<std::string>& args, const std::string& input) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = spawnServer(args, inPipe[0], outPipe[1], errPipe[1]);
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    (void)!write(inPipe[1], input.data(), input.size());
    close(inPipe[1]);
    std::string err;
    std::thread errReader([&] { err = readAll(errPipe[0]); });
    std::string out = readAll(outPipe[0]);
    errReader.join();
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
}

ServerProcess::ServerProcess(std::filesystem::path dataDir, std::vector<std::string> extra)
    : dataDir_(std::move(dataDir)) {
    std::vector<std::string> args{"--port", "0", "--data", dataDir_.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    int outPipe[2];
    if (pipe2(outPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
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
        kill9();
        throw std::runtime_error("server did not start: '" + line + "'");
    }
    port_ = std::stoi(line.substr(colon + 1));
}

ServerProcess::~ServerProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
}

void ServerProcess::kill9() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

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
    if (!res) return r;
    r.status = res->status;
    r.headers = res->headers;
    r.body = json::parse(res->body, nullptr, false);
    return r;
}

Reply ServerProcess::call(const std::string& method, const std::string& path, const json& body,
                          const std::string& token, const httplib::Headers& headers) const {
    return body.is_null() ? send(method, path, "", "", token, headers)
                          : send(method, path, body.dump(), "application/json", token, headers);
}

std::string ServerProcess::anonymousToken() const {
    auto r = call("POST", "/api/auth/anonymous", json::object());
    if (r.status != 200 || !r.body.contains("token"))
        throw std::runtime_error("anonymous sign-in failed");
    return r.body["token"];
}

std::string ServerProcess::lastSmsCode(const std::string& phone) const {
    std::ifstream in(dataDir_ / "dev-sms.log");
    std::string p, c, code;
    while (in >> p >> c)
        if (p == phone) code = c;
    return code;
}

ServerProcess::Identity ServerProcess::phoneAccount(const std::string& phone) const {
    auto sent = call("POST", "/api/auth/otp/send", {{"phone", phone}});
    if (sent.body.value("ok", false) != true)
        throw std::runtime_error("SMS code not sent: " + sent.body.dump());
    auto r = call("POST", "/api/auth/otp/verify", {{"phone", phone}, {"code", lastSmsCode(phone)}});
    if (r.body.value("ok", false) != true)
        throw std::runtime_error("SMS sign-in failed: " + r.body.dump());
    return {r.body["token"], r.body["uid"]};
}

RunResult ServerProcess::command(std::vector<std::string> args, const std::string& input) const {
    args.insert(args.begin(), {"--data", dataDir_.string()});
    return runServerCommand(args, input);
}

}  // namespace qimu::test
