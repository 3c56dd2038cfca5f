// The sync document over HTTP against the real server: storage, ordering, durability.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "server_process.h"

namespace qimu::test {
namespace {

// Sends a PUT with a fixed updatedAt of 1 and returns only the reply body. The status is dropped,
// so callers judge success from body fields such as "ok" or "updatedAt".
json put(const ServerProcess& s, const std::string& token, const json& data) {
    return s.call("PUT", "/api/sync/doc", {{"updatedAt", 1}, {"data", data}}, token).body;
}

// A fresh account reads back null data with stamp 0. A stored document must round-trip exactly and
// stay invisible to a second account. Every refused write, whether malformed, badly encoded or
// oversized, must leave the stored document as it was.
TEST(SyncDoc, EmptyThenStoredAndIsolatedPerAccount) {
    TempDir dir;
    ServerProcess server(dir.path());
    // Two separate anonymous accounts. Only a writes; b only reads, so b's null data shows that
    // documents are kept per account.
    std::string a = server.anonymousToken(), b = server.anonymousToken();

    auto empty = server.call("GET", "/api/sync/doc", nullptr, a);
    ASSERT_EQ(empty.status, 200);
    EXPECT_EQ(empty.body["ok"], true);
    EXPECT_TRUE(empty.body["data"].is_null());
    // The 0 reported for an empty account is the same 0 that later names "nothing stored yet" as a
    // write condition.
    EXPECT_EQ(empty.body["updatedAt"], 0);

    json doc = {{"todos",
                 {{{"id", "k1"},
                   {"title", "明天下午3点开会 \"引号\" \\ \u0001 😀"},
                   {"done", false},
                   {"at", 1797225255812},
                   {"ratio", 0.1},
                   {"nested", {{"deep", {1, 2.5, -3}}}}}}},
                {"memos", json::array()},
                {"mine", nullptr},
                {"unknownLaterField", {{"x", 1.5}}}};
    // The document mixes awkward string content, a control character and a character outside the
    // BMP. It also has an integer too large for 32 bits, floats, a nested array, a null and a
    // field the server has no use for. All of it must come back unchanged.
    auto stored = put(server, a, doc);
    ASSERT_EQ(stored["ok"], true);
    auto back = server.call("GET", "/api/sync/doc", nullptr, a).body;
    // This compares the whole JSON value, so a dropped unknown field, a reordered array or a float
    // stored as an integer fails here.
    EXPECT_EQ(back["data"], doc);
    // Later reads report the same stamp the PUT answered with.
    EXPECT_EQ(back["updatedAt"], stored["updatedAt"]);

    EXPECT_TRUE(server.call("GET", "/api/sync/doc", nullptr, b).body["data"].is_null());

    // A document that is not an object is refused and the stored one stays.
    for (const json& bad : {json::array({1}), json("text"), json(nullptr)}) {
        // Each bad value is an array, a string or null where an object is required. The call also
        // omits updatedAt, unlike put().
        auto r = server.call("PUT", "/api/sync/doc", {{"data", bad}}, a);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_EQ(r.body["ok"], false);
    }
    // Broken JSON and text that is not UTF-8 never reach the store.
    for (const char* raw : {"{\"data\":{", "{\"data\":{\"t\":\"\xff\xfe\"}}", "[]", ""})
        EXPECT_EQ(server.send("PUT", "/api/sync/doc", raw, "application/json", a).status, 400)
            << raw;
    // Over the document limit: a clear refusal, nothing stored.
    auto huge = server.call("PUT", "/api/sync/doc",
                            {{"data", {{"blob", std::string(17 * 1024 * 1024, 'x')}}}}, a);
    // The blob alone is 17 MiB of 'x', so the body is past the document limit. Status 413 rather
    // than 400 separates a size refusal from a content refusal.
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(huge.body["error"], "PAYLOAD_TOO_LARGE");
    // After all the refusals above, the document from the first PUT must still be the stored one.
    EXPECT_EQ(server.call("GET", "/api/sync/doc", nullptr, a).body["data"], doc);
}

// baseUpdatedAt names the version a write was based on, and a mismatch is refused. writeId tags a
// write so a client can later see whether its own write is the stored one or among the recent
// ones.
TEST(SyncDoc, ConditionalWriteRefusedOnceAnotherLandedAndWriteIdsAnswered) {
    TempDir dir;
    ServerProcess server(dir.path());
    std::string a = server.anonymousToken();
    // Builds a PUT of {"n": n} and merges the extra terms in. update() overwrites keys of the same
    // name, so extra could also replace updatedAt or data.
    auto putIf = [&](const json& extra, int n) {
        json body = {{"updatedAt", 1}, {"data", {{"n", n}}}};
        body.update(extra);
        return server.call("PUT", "/api/sync/doc", body, a);
    };

    // 0 names "nothing stored yet"; a stamp names that version.
    auto first = putIf({{"baseUpdatedAt", 0}, {"writeId", "w1"}}, 1);
    ASSERT_EQ(first.status, 200);
    // The reply echoes the id of the write it stored.
    EXPECT_EQ(first.body["writeId"], "w1");
    std::int64_t v1 = first.body["updatedAt"];
    // Based on v1, the current stamp, so this write lands and produces v2.
    auto second = putIf({{"baseUpdatedAt", v1}, {"writeId", "w2"}}, 2);
    ASSERT_EQ(second.status, 200);
    std::int64_t v2 = second.body["updatedAt"];

    // Stale: refused with the current stamp, the stored document stays.
    for (std::int64_t stale : {std::int64_t{0}, v1, v2 + 1}) {
        auto r = putIf({{"baseUpdatedAt", stale}, {"writeId", "w3"}}, 3);
        EXPECT_EQ(r.status, 409) << stale;
        EXPECT_EQ(r.body["ok"], false);
        EXPECT_EQ(r.body["error"], "CONFLICT");
        // The refusal carries the current stamp, which a client needs to fetch and merge before
        // retrying.
        EXPECT_EQ(r.body["updatedAt"], v2);
    }
    auto back = server.call("GET", "/api/sync/doc", nullptr, a).body;
    EXPECT_EQ(back["data"]["n"], 2);
    EXPECT_EQ(back["writeId"], "w2");
    // writeIds is newest first, so w2 comes before w1. The refused w3 never appears.
    EXPECT_EQ(back["writeIds"], json::array({"w2", "w1"}));

    // Without a condition every write lands, as for older clients; one without an id leaves the
    // recent ids but is itself nobody's.
    ASSERT_EQ(putIf(json::object(), 4).status, 200);
    back = server.call("GET", "/api/sync/doc", nullptr, a).body;
    EXPECT_EQ(back["data"]["n"], 4);
    // writeId is absent because the stored write had no id, yet writeIds still lists the earlier
    // ids unchanged.
    EXPECT_FALSE(back.contains("writeId"));
    EXPECT_EQ(back["writeIds"], json::array({"w2", "w1"}));

    // Only the latest 64 ids are kept, newest first.
    const int writes = 70;
    // Seventy unconditional writes tagged x0 to x69, each one acknowledged with 200.
    for (int i = 0; i < writes; ++i)
        ASSERT_EQ(putIf({{"writeId", "x" + std::to_string(i)}}, i).status, 200);
    back = server.call("GET", "/api/sync/doc", nullptr, a).body;
    json latest = json::array();
    // The expected list runs from x69 down to x6, which is exactly 64 ids. x0 to x5 have been
    // dropped.
    for (int i = writes - 1; i >= writes - 64; --i) latest.push_back("x" + std::to_string(i));
    EXPECT_EQ(back["writeIds"], latest);

    // Malformed terms are refused and nothing is stored.
    for (const json& bad :
         {json{{"baseUpdatedAt", "5"}}, json{{"baseUpdatedAt", 1.5}}, json{{"baseUpdatedAt", -1}},
          json{{"writeId", ""}}, json{{"writeId", "a b"}}, json{{"writeId", "\"x"}},
          json{{"writeId", std::string(65, 'a')}}, json{{"writeId", 7}}}) {
        // Each bad term is merged into a write of n = 99. The stamps are a string, a fraction and
        // a negative number. The ids are empty, contain a space or a quote, are 65 characters
        // long, or are not a string.
        auto r = putIf(bad, 99);
        EXPECT_EQ(r.status, 400) << bad;
    }
    // n is still 69, from the last accepted write, so no refused write was stored.
    EXPECT_EQ(server.call("GET", "/api/sync/doc", nullptr, a).body["data"]["n"], writes - 1);
}

// Eight threads each write twenty times to one account. Every stamp must be positive and unique,
// and each thread's stamps must rise. The document read afterwards must be the one written with
// the highest stamp.
TEST(SyncDoc, StampsGrowStrictlyUnderConcurrentWriters) {
    TempDir dir;
    ServerProcess server(dir.path());
    std::string token = server.anonymousToken();
    constexpr int kWriters = 8, kEach = 20;
    // Each thread appends only to its own inner vector, and the main thread reads them only after
    // join, so no lock is needed.
    std::vector<std::vector<std::int64_t>> stamps(kWriters);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int k = 0; k < kEach; ++k) {
                auto r = put(server, token, {{"writer", w}, {"n", k}});
                // value() yields -1 when the body has no updatedAt, as for a failed write. The
                // later ASSERT_GT against 0 catches that.
                stamps[w].push_back(r.value("updatedAt", std::int64_t{-1}));
            }
        });
    for (auto& t : threads) t.join();

    std::set<std::int64_t> all;
    std::int64_t newest = 0;
    int newestWriter = -1, newestN = -1;
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_EQ(stamps[w].size(), size_t(kEach));
        for (int k = 0; k < kEach; ++k) {
            ASSERT_GT(stamps[w][k], 0) << "write " << w << "/" << k << " failed";
            if (k > 0) {
                // A single writer's requests are sequential, so its stamps must rise strictly in
                // send order.
                EXPECT_GT(stamps[w][k], stamps[w][k - 1]);
            }
            // The set collapses duplicate stamps, so its size shows whether all 160 stamps were
            // distinct.
            all.insert(stamps[w][k]);
            // Tracks the highest stamp and the write that produced it; that write must be the
            // stored document.
            if (stamps[w][k] > newest) {
                newest = stamps[w][k];
                newestWriter = w;
                newestN = k;
            }
        }
    }
    EXPECT_EQ(all.size(), size_t(kWriters * kEach)) << "two writes got the same stamp";
    auto last = server.call("GET", "/api/sync/doc", nullptr, token).body;
    EXPECT_EQ(last["updatedAt"], newest);
    EXPECT_EQ(last["data"], (json{{"writer", newestWriter}, {"n", newestN}}));
}

// Stamps must rise past the stored one even when the current clock is behind it.
TEST(SyncDoc, StampGrowsEvenWhenTheClockIsBehind) {
    TempDir dir;
    ServerProcess server(dir.path());
    std::string token = server.anonymousToken();
    put(server, token, {{"n", 1}});
    // As if the previous write happened under a clock a day ahead of the current one.
    std::int64_t ahead = 0;
    {
        // Opens the database directly while the server runs and moves the stored stamp 86,400,000
        // ms, one day, ahead.
        auto db = openDatabase(dir.path());
        db->exec("UPDATE documents SET updated_at = updated_at + 86400000");
        auto s = db->prepare("SELECT updated_at FROM documents");
        ASSERT_TRUE(s.step());
        // ahead is the stamp exactly as now stored, after the shift.
        ahead = s.int64(0);
    }
    // The next stamps are ahead + 1 and then ahead + 2, not the clock time. Stamps keep growing by
    // one until the clock catches up.
    EXPECT_EQ(put(server, token, {{"n", 2}})["updatedAt"], ahead + 1);
    EXPECT_EQ(put(server, token, {{"n", 3}})["updatedAt"], ahead + 2);
}

// Four accounts write in a loop until the server is killed. After a restart on the same folder,
// each account must hold at least its last acknowledged write.
TEST(SyncDoc, KillDuringWriteBurstLosesNoAcknowledgedWrite) {
    TempDir dir;
    auto server = std::make_unique<ServerProcess>(dir.path());
    constexpr int kAccounts = 4;
    std::vector<std::string> tokens;
    for (int i = 0; i < kAccounts; ++i) tokens.push_back(server->anonymousToken());

    // Large enough that the log is checkpointed during the burst.
    std::string pad(256 * 1024, 'x');
    // acked[i] is the last seq answered ok for account i, or -1 if none was. Each thread writes
    // only its own slot; the main thread reads the slots after join.
    std::vector<int> acked(kAccounts, -1);
    std::vector<std::int64_t> ackedStamp(kAccounts, 0);
    // total is atomic because the main thread polls it while the writers increment it.
    std::atomic<int> total{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < kAccounts; ++i)
        writers.emplace_back([&, i] {
            for (int seq = 0;; ++seq) {
                auto r = put(*server, tokens[i], {{"seq", seq}, {"pad", pad}});
                // After the kill, requests stop returning an ok object, and this is the only way a
                // writer loop ends.
                if (!r.is_object() || r.value("ok", false) != true) return;  // server gone
                // Recorded only after an ok reply, so acked means the server answered success.
                acked[i] = seq;
                ackedStamp[i] = r["updatedAt"];
                ++total;
            }
        });
    while (total < 40) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // kill9() is called once at least 40 writes have been acknowledged across all accounts.
    server->kill9();
    for (auto& t : writers) t.join();

    // A new server on the same data folder must recover every acknowledged write from what was on
    // disk.
    ServerProcess restarted(dir.path());
    for (int i = 0; i < kAccounts; ++i) {
        auto r = restarted.call("GET", "/api/sync/doc", nullptr, tokens[i]).body;
        ASSERT_EQ(r["ok"], true);
        // The write in flight at the kill may or may not have landed; every acknowledged one has.
        EXPECT_GE(r["data"]["seq"].get<int>(), acked[i]) << "account " << i;
        EXPECT_GE(r["updatedAt"].get<std::int64_t>(), ackedStamp[i]);
        // An intact 256 KiB pad shows the stored document is whole, not cut short.
        EXPECT_EQ(r["data"]["pad"], pad);
    }
}

}  // namespace
}  // namespace qimu::test
