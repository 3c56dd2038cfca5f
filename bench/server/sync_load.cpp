// Paced load client for /api/sync/doc: N accounts, each on its own connection, sending GET or
// PUT with a ~1 MB document at a fixed rate (or back to back), then printing throughput and
// latency percentiles. Unlike a closed loop (wrk), the latency seen here is that of a server
// serving N clients that each sync now and then, not that of a queue kept full on purpose.
//
//   qimu-sync-load --port P[,P2...] [--accounts 32] [--method PUT] [--rate 2] [--seconds 10]
//   (--rate: requests per second per account; 0 = back to back; several ports: servers of one
//   database, the accounts' connections spread over them in turn, as by a load balancer)
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "load_common.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
using qimu::bench::edited;
using qimu::bench::percentile;

struct Args {
    std::vector<int> ports{3000};
    int accounts = 32;
    std::string method = "PUT";
    double rate = 2;
    int seconds = 10;
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") {
            a.ports.clear();
            for (size_t at = 0; at < v.size(); at = v.find(',', at) + 1) {
                a.ports.push_back(std::stoi(v.substr(at)));
                if (v.find(',', at) == std::string::npos) break;
            }
        } else if (k == "--accounts")
            a.accounts = std::stoi(v);
        else if (k == "--method")
            a.method = v;
        else if (k == "--rate")
            a.rate = std::stod(v);
        else if (k == "--seconds")
            a.seconds = std::stoi(v);
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    Args args = parse(argc, argv);
    std::string body = qimu::bench::documentBody();

    std::vector<std::string> tokens;
    for (int i = 0; i < args.accounts; ++i) {
        httplib::Client c("127.0.0.1", args.ports[i % args.ports.size()]);
        auto r = c.Post("/api/auth/anonymous", "{}", "application/json");
        if (!r) return std::fprintf(stderr, "server not reachable\n"), 1;
        tokens.push_back(json::parse(r->body)["token"]);
        c.Put("/api/sync/doc", {{"Authorization", "Bearer " + tokens.back()}}, body,
              "application/json");
    }

    std::vector<std::vector<double>> latencies(args.accounts);
    std::vector<int> failures(args.accounts);
    auto end = Clock::now() + std::chrono::seconds(args.seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < args.accounts; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", args.ports[i % args.ports.size()]);
            c.set_keep_alive(true);
            httplib::Headers h{{"Authorization", "Bearer " + tokens[i]}};
            auto interval = args.rate > 0 ? std::chrono::duration<double>(1.0 / args.rate)
                                          : std::chrono::duration<double>(0);
            // Spread the accounts' first requests over one interval.
            auto next = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           interval * (double(i) / args.accounts));
            while (next < end) {
                std::this_thread::sleep_until(next);
                auto t0 = Clock::now();
                auto r = args.method == "PUT"
                             ? c.Put("/api/sync/doc", h, edited(body), "application/json")
                             : c.Get("/api/sync/doc", h);
                auto ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                if (!r || r->status != 200) ++failures[i];
                latencies[i].push_back(ms);
                next = args.rate > 0 ? next + std::chrono::duration_cast<Clock::duration>(interval)
                                     : Clock::now();
            }
        });
    for (auto& t : threads) t.join();

    std::vector<double> all;
    int failed = 0;
    for (int i = 0; i < args.accounts; ++i) {
        all.insert(all.end(), latencies[i].begin(), latencies[i].end());
        failed += failures[i];
    }
    std::printf("%s %d accounts, rate %s: %zu requests, %d failed, %.1f req/s\n",
                args.method.c_str(), args.accounts,
                args.rate > 0 ? (std::to_string(args.rate) + "/s each").c_str() : "back to back",
                all.size(), failed, all.size() / double(args.seconds));
    std::printf("  latency ms: p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", percentile(all, 50),
                percentile(all, 90), percentile(all, 99), percentile(all, 100));
    return failed ? 1 : 0;
}
