// qimu-server: the account and sync server of 栖木待办.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <thread>

#include "context.h"
#include "options.h"
#include "server.h"
#include "validation.h"

namespace {

using qimu::Options;

// One line from standard input, without echo when it is a terminal.
std::string readPassword() {
    termios saved{};
    bool tty = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        std::fputs("Password: ", stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int addUser(const Options& o) {
    if (!qimu::isUserName(o.userName)) {
        std::fprintf(stderr,
                     "add-user: the name must have 2 to 32 characters, no spaces, and not only "
                     "digits\n");
        return 2;
    }
    std::string password = readPassword();
    if (!qimu::isPassword(password)) {
        std::fprintf(stderr, "add-user: the password must have 6 to 64 characters\n");
        return 2;
    }
    qimu::Context ctx(o.dataDir);
    if (ctx.db.findByLogin(o.userName)) {
        std::fprintf(stderr, "add-user: an account named %s already exists\n", o.userName.c_str());
        return 1;
    }
    auto account =
        ctx.db.createAccount("user", o.userName, qimu::hashPassword(password), qimu::nowMs());
    std::printf("created account %s (uid %s)\n", o.userName.c_str(), account.uid.c_str());
    return 0;
}

int serve(const Options& o) {
    // Handle SIGINT and SIGTERM on one thread of our own, so that shutdown is an orderly stop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server

    qimu::Context ctx(o.dataDir);
    if (o.devSms) ctx.sms = qimu::devFileSender(o.dataDir / "dev-sms.log");
    if (!o.smsSender.empty()) ctx.sms = qimu::programSender(o.smsSender);

    httplib::Server server;
    qimu::configureServer(server, ctx);
    int port = o.port == 0 ? server.bind_to_any_port(o.host)
                           : (server.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on %s port %d\n", o.host.c_str(), o.port);
        return 1;
    }

    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.stop();
    });
    bool v6 = o.host.find(':') != std::string::npos;
    std::printf("listening on http://%s%s%s:%d\n", v6 ? "[" : "", o.host.c_str(), v6 ? "]" : "",
                port);
    std::fflush(stdout);
    if (o.devSms) std::fprintf(stderr, "development SMS sender: codes go to dev-sms.log\n");

    bool ok = server.listen_after_bind();
    kill(getpid(), SIGTERM);  // wakes the stop thread when listening ended on its own
    stopper.join();
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    auto options = qimu::parseOptions({argv + 1, argv + argc}, error);
    if (!options) {
        std::fprintf(stderr, "qimu-server: %s\nTry 'qimu-server --help'.\n", error.c_str());
        return 2;
    }
    try {
        qimu::initCrypto();
        switch (options->command) {
            case Options::Command::Help:
                std::fputs(qimu::kUsage, stdout);
                return 0;
            case Options::Command::AddUser:
                return addUser(*options);
            case Options::Command::Serve:
                return serve(*options);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qimu-server: %s\n", e.what());
        return 1;
    }
    return 0;
}
