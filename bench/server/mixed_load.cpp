// Paced load client for everything the app asks of the server besides pictures: N signed-in
// accounts (SMS sign-in through the development sender), friends with each other in a ring,
// each on its own connection, each following the schedule below; then latency percentiles per
// endpoint.
//
//   qimu-mixed-load --port P --sms-log DATA/dev-sms.log [--accounts 32] [--seconds 10]
//
// Per account: a sync cycle each second (GET then PUT /sync/doc with a ~1 MB document), the
// reads of the title bar, member center, daily quote, friends and message center every two
// seconds, a random quote and a remark every five seconds, feedback every ten.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "codes.h"
#include "load_common.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Args {
    int port = 3000;
    int accounts = 32;
    int seconds = 10;
    std::string smsLog;
};

Args parse(int argc, char** argv) {
    Args a;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i], v = argv[i + 1];
        if (k == "--port") a.port = std::stoi(v);
        if (k == "--accounts") a.accounts = std::stoi(v);
        if (k == "--seconds") a.seconds = std::stoi(v);
        if (k == "--sms-log") a.smsLog = v;
    }
    return a;
}

struct Account {
    std::string token, uid, friendUid;
};

std::string lastCode(const std::string& log, const std::string& phone) {
    std::ifstream in(log);
    std::string p, c, code;
    while (in >> p >> c)
        if (p == phone) code = c;
    return code;
}

Account signIn(httplib::Client& c, const std::string& smsLog, const std::string& phone) {
    c.Post("/api/auth/otp/send", json{{"phone", phone}}.dump(), "application/json");
    auto r = c.Post("/api/auth/otp/verify",
                    json{{"phone", phone}, {"code", lastCode(smsLog, phone)}}.dump(),
                    "application/json");
    if (!r || r->status != 200) throw std::runtime_error("sign-in failed for " + phone);
    auto body = json::parse(r->body);
    return {body.at("token"), body.at("uid"), ""};
}

struct Request {
    const char* name;  // how the endpoint appears in the table
    double period;     // seconds between two of them
    double offset;     // within the period
};

const std::vector<Request> kSchedule = {
    {"GET /sync/doc", 1, 0.0},       {"PUT /sync/doc", 1, 0.05},
    {"GET /points/me", 2, 0.2},      {"GET /member/me", 2, 0.4},
    {"GET /catalog/quote", 2, 0.6},  {"GET /invite/friends", 2, 0.8},
    {"GET /notify/list", 2, 1.2},    {"POST /catalog/quote/random", 5, 1.5},
    {"POST /invite/remark", 5, 3.5}, {"POST /feedback/submit", 10, 7.5},
};

httplib::Result request(httplib::Client& c, const std::string& name, const Account& a,
                        const std::string& doc, int n) {
    httplib::Headers h{{"Authorization", "Bearer " + a.token}};
    auto post = [&](const char* path, const json& body) {
        return c.Post(path, h, body.dump(), "application/json");
    };
    if (name == "PUT /sync/doc")
        return c.Put("/api/sync/doc", h, qimu::bench::edited(doc), "application/json");
    if (name == "POST /catalog/quote/random") {
        h.emplace("X-Device-Id", "qmd-bench-" + a.uid);
        return c.Post("/api/catalog/quote/random", h, "{}", "application/json");
    }
    if (name == "POST /invite/remark")
        return post("/api/invite/remark",
                    {{"uid", a.friendUid}, {"remark", "同事 " + std::to_string(n % 100)}});
    if (name == "POST /feedback/submit")
        return post("/api/feedback/submit",
                    {{"kind", "other"}, {"text", "压力测试反馈：同步很顺畅"}});
    return c.Get(("/api" + name.substr(4)).c_str(), h);  // the GETs
}

// Sends one request of the schedule; true when the server answered it with ok.
bool send(httplib::Client& c, const std::string& name, const Account& a, const std::string& doc,
          int n) {
    auto r = request(c, name, a, doc, n);
    if (!r || r->status != 200) return false;
    // A used-up quote quota is an answer too (a business limit, HTTP 200).
    auto body = json::parse(r->body, nullptr, false);
    return body.is_object() && (body.value("ok", false) || body.value("limited", false));
}

}  // namespace

int main(int argc, char** argv) {
    Args args = parse(argc, argv);
    if (args.smsLog.empty()) return std::fprintf(stderr, "--sms-log is required\n"), 2;
    std::string doc = qimu::bench::documentBody();

    std::vector<Account> accounts;
    {
        httplib::Client c("127.0.0.1", args.port);
        for (int i = 0; i < args.accounts; ++i) {
            accounts.push_back(signIn(c, args.smsLog, "1370000" + std::to_string(1000 + i)));
            httplib::Headers h{{"Authorization", "Bearer " + accounts.back().token}};
            c.Put("/api/sync/doc", h, doc, "application/json");
        }
        // A ring of friendships, so that every friends list and remark has someone in it.
        for (int i = 0; i < args.accounts && args.accounts > 1; ++i) {
            Account& a = accounts[i];
            a.friendUid = accounts[(i + 1) % args.accounts].uid;
            httplib::Headers h{{"Authorization", "Bearer " + a.token}};
            c.Post("/api/invite/bind", h, json{{"code", qimu::inviteCodeFor(a.friendUid)}}.dump(),
                   "application/json");
        }
    }

    // Per account and endpoint: latencies in ms, and failures.
    std::map<std::string, std::vector<double>> latencies;
    std::map<std::string, int> failures;
    std::mutex merge;
    auto start = Clock::now() + std::chrono::milliseconds(200);
    auto end = start + std::chrono::seconds(args.seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < args.accounts; ++i)
        threads.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", args.port);
            c.set_keep_alive(true);
            c.set_read_timeout(30, 0);
            c.set_write_timeout(30, 0);  // a 1 MB body on a busy machine
            // The account's own timeline: every request of the schedule at its times, the
            // accounts spread over one second.
            struct Due {
                Clock::time_point at;
                const Request* request;
            };
            std::vector<Due> timeline;
            auto phase = std::chrono::duration<double>(double(i) / args.accounts);
            for (const Request& r : kSchedule)
                for (double t = r.offset; t < args.seconds; t += r.period)
                    timeline.push_back({start + std::chrono::duration_cast<Clock::duration>(
                                                    phase + std::chrono::duration<double>(t)),
                                        &r});
            std::sort(timeline.begin(), timeline.end(),
                      [](const Due& a, const Due& b) { return a.at < b.at; });
            std::map<std::string, std::vector<double>> mine;
            std::map<std::string, int> failed;
            int n = 0;
            for (const Due& d : timeline) {
                if (d.at >= end) break;
                std::this_thread::sleep_until(d.at);
                auto t0 = Clock::now();
                bool ok = send(c, d.request->name, accounts[i], doc, ++n);
                mine[d.request->name].push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!ok) ++failed[d.request->name];
            }
            std::lock_guard lock(merge);
            for (auto& [name, v] : mine)
                latencies[name].insert(latencies[name].end(), v.begin(), v.end());
            for (auto& [name, count] : failed) failures[name] += count;
        });
    for (auto& t : threads) t.join();

    using qimu::bench::percentile;
    std::printf("%d accounts, %d s: latency per endpoint in ms\n", args.accounts, args.seconds);
    std::printf("%-28s %8s %8s %8s %8s %8s %7s\n", "endpoint", "requests", "p50", "p90", "p99",
                "max", "failed");
    int failedAll = 0;
    for (const Request& r : kSchedule) {
        const auto& v = latencies[r.name];
        std::printf("%-28s %8zu %8.2f %8.2f %8.2f %8.2f %7d\n", r.name, v.size(), percentile(v, 50),
                    percentile(v, 90), percentile(v, 99), percentile(v, 100), failures[r.name]);
        failedAll += failures[r.name];
    }
    return failedAll ? 1 : 0;
}
