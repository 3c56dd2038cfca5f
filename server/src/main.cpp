// qimu-server: the account and sync server of 栖木待办, and its operator commands.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "context.h"
#include "options.h"
#include "server.h"

namespace {

using qimu::Options;

int serve(const Options& o) {
    // Handle SIGINT and SIGTERM on one thread of our own, so that shutdown is an orderly stop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server

    qimu::Context ctx(o.args.dataDir, o.args.database);
    if (o.devSms) ctx.sms = qimu::devFileSender(o.args.dataDir / "dev-sms.log");
    if (!o.smsSender.empty()) ctx.sms = qimu::programSender(o.smsSender);

    for (const auto& l : o.serve.limits) ctx.abuse.find(l.name)->configure(l.count, l.window);
    auto made = qimu::makeServer(ctx, o.serve);
    httplib::Server& server = *made;
    int port = o.port == 0 ? server.bind_to_any_port(o.host)
                           : (server.bind_to_port(o.host, o.port) ? o.port : -1);
    if (port < 0) {
        std::fprintf(stderr, "cannot listen on %s port %d\n", o.host.c_str(), o.port);
        return 1;
    }

    std::atomic<bool> listenEnded{false};
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        // The library's stop() does nothing until its loop runs: a signal that came right after
        // the start would otherwise be lost and the server keep serving.
        while (!server.is_running() && !listenEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        server.stop();
    });
    bool v6 = o.host.find(':') != std::string::npos;
    std::printf("listening on http://%s%s%s:%d\n", v6 ? "[" : "", o.host.c_str(), v6 ? "]" : "",
                port);
    std::fflush(stdout);
    if (o.devSms) std::fprintf(stderr, "development SMS sender: codes go to dev-sms.log\n");

    bool ok = server.listen_after_bind();
    listenEnded = true;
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
    if (options->help) {
        std::string text =
            options->command ? qimu::commandHelp(*options->command) : qimu::programHelp();
        std::fputs(text.c_str(), stdout);
        return 0;
    }
    try {
        qimu::initCrypto();
        return options->command ? options->command->run(options->args) : serve(*options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qimu-server: %s\n", e.what());
        return 1;
    }
}
