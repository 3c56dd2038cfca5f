// Malformed requests to every endpoint that takes input: each is answered 400 (413 for a body
// over the endpoint's limit) with a JSON message, and nothing changes.
#include <gtest/gtest.h>

#include "codes.h"
#include "server_process.h"

namespace qimu::test {
namespace {

// One request expected to be refused. The status defaults to 400, so only the oversized bodies
// need to give 413.
struct BadRequest {
    const char* path;
    std::string body;  // sent as it is
    int status = 400;
};

// Serialises a JSON value to its compact text, so the type and range cases below go out as
// ordinary request bodies.
std::string text(const json& j) { return j.dump(); }

// Every case is sent with the same account and device. The final state is then compared with a
// snapshot taken first, so any bad request that got partly through would show up as a difference.
TEST(BadInput, IsRefusedWithAMessageAndChangesNothing) {
    TempDir data;
    ServerProcess server(data.path(), {"--dev-sms"});
    // Points are granted and an invitation is bound before the snapshot, so the points, logs and
    // friends in it are not empty and a change to any of them would be visible.
    auto me = server.phoneAccount("13800000031"), friendOf = server.phoneAccount("13800000032");
    ASSERT_EQ(server.command({"grant-points", me.uid, "1000"}).exitCode, 0);
    ASSERT_EQ(
        server.call("POST", "/api/invite/bind", {{"code", inviteCodeFor(friendOf.uid)}}, me.token)
            .body["bound"],
        true);
    // Bad requests carry the same device id as the one good quote draw at the end. A bad draw
    // counted against this device would make that draw report more than one use.
    httplib::Headers device{{"X-Device-Id", "qmd-bad-input"}};
    // Member record, points log and friend list are read together as one JSON array, so a single
    // equality check covers all three.
    auto state = [&] {
        return json{server.call("GET", "/api/member/me", nullptr, me.token).body,
                    server.call("GET", "/api/points/logs", nullptr, me.token).body,
                    server.call("GET", "/api/invite/friends", nullptr, me.token).body};
    };
    json before = state();

    // Bodies that are refused by any endpoint: broken or trailing JSON, non-object roots, an empty
    // body, a code with raw high bytes, and a code with an embedded NUL.
    const std::vector<std::string> anyEndpoint{
        "{not json",  "[]",
        "\"text\"",   "null",
        "",           "{\"code\": \"\xff\xfe\"}",
        "{\"a\":1}{", std::string("{\"code\": \"a\0b\"}", 16)};
    const std::vector<const char*> bodyEndpoints{"/api/points/redeem", "/api/catalog/quote/random",
                                                 "/api/invite/claim",  "/api/invite/bind",
                                                 "/api/invite/remark", "/api/feedback/submit"};
    std::vector<BadRequest> cases;
    for (const char* path : bodyEndpoints) {
        for (const std::string& body : anyEndpoint) cases.push_back({path, body});
        // About 40 KiB of padding inside an otherwise valid object. It must exceed each body
        // endpoint's limit, so these cases expect 413 rather than 400.
        cases.push_back({path, "{\"pad\": \"" + std::string(40 * 1024, 'x') + "\"}", 413});
    }
    // Concatenated so the NUL stays inside the string. Converting the literal "a\0b" directly
    // would keep only "a".
    const std::string nul = std::string("a") + '\0' + "b";
    // Wrong types and values at type and range edges for "days": a string, a fraction, a negative,
    // zero, 366, null, a boolean, a float far beyond any integer, the largest signed and unsigned
    // 64-bit integers, and an array.
    for (const json& days :
         {json("7"), json(7.5), json(-1), json(0), json(366), json(nullptr), json(true), json(1e30),
          json(9223372036854775807LL), json(18446744073709551615ULL), json::array({7})})
        cases.push_back({"/api/points/redeem", text({{"days", days}})});
    cases.push_back({"/api/points/redeem", "{}"});
    // Claim and bind share one set of bad codes: a number, empty, blank, 201 characters, an
    // embedded NUL, an object, and a missing field.
    for (const char* path : {"/api/invite/claim", "/api/invite/bind"}) {
        for (const json& code : {json(5), json(""), json("  "), json(std::string(201, 'Q')),
                                 json(nul), json::object()})
            cases.push_back({path, text({{"code", code}})});
        cases.push_back({path, "{}"});
    }
    // Remark cases: a missing uid, a numeric uid, a remark of 21 characters, a NUL in the remark,
    // a non-string remark, and a NUL in the uid.
    for (const json& body :
         {json{{"remark", "x"}}, json{{"uid", 5}, {"remark", "x"}},
          json{{"uid", friendOf.uid}, {"remark", std::string(21, 'x')}},
          json{{"uid", friendOf.uid}, {"remark", nul}}, json{{"uid", friendOf.uid}, {"remark", 5}},
          json{{"uid", nul}, {"remark", "x"}}})
        cases.push_back({"/api/invite/remark", text(body)});
    // Feedback cases: a missing kind or text, a numeric or unknown kind, a NUL in the text, text
    // of 2001 characters, and a contact of 201 characters or of array type.
    for (const json& body :
         {json{{"text", "x"}}, json{{"kind", "bug"}}, json{{"kind", 1}, {"text", "x"}},
          json{{"kind", "bugs"}, {"text", "x"}}, json{{"kind", "bug"}, {"text", nul}},
          json{{"kind", "bug"}, {"text", std::string(2001, 'x')}},
          json{{"kind", "bug"}, {"text", "x"}, {"contact", std::string(201, 'x')}},
          json{{"kind", "bug"}, {"text", "x"}, {"contact", json::array()}}})
        cases.push_back({"/api/feedback/submit", text(body)});

    for (const BadRequest& c : cases) {
        // send passes the body bytes untouched with a JSON content type, unlike call, which would
        // serialise a JSON value.
        auto r = server.send("POST", c.path, c.body, "application/json", me.token, device);
        // Only the first 60 characters go into failure messages, so the 40 KiB cases do not flood
        // the output.
        std::string shown = c.body.substr(0, 60);
        EXPECT_EQ(r.status, c.status) << c.path << " " << shown;
        EXPECT_EQ(r.body["ok"], false) << c.path << " " << shown;
        EXPECT_TRUE(r.body["message"].is_string()) << c.path << " " << shown;
    }

    // Nothing was taken, added, drawn or stored.
    EXPECT_EQ(state(), before);
    // The first good draw after all the bad ones must report one use. That proves no refused draw
    // was counted.
    EXPECT_EQ(server.call("POST", "/api/catalog/quote/random", json::object(), me.token, device)
                  .body["used"],
              1);
    // Empty operator output means no feedback row was stored by any refused submission.
    EXPECT_EQ(server.command({"list-feedback"}).out, "");

    // Query parameters are checked the same way.
    for (const char* path :
         {"/api/points/logs?limit=abc", "/api/points/logs?limit=", "/api/points/logs?limit=1e3",
          "/api/catalog/version?platform=%FF", "/api/invite/preview?code=%00",
          "/api/invite/preview?code=%FF%FE", "/api/invite/resolve?phone=%E4%BD"}) {
        // A null body sends the GET without content; only the query string is under test.
        auto r = server.call("GET", path, nullptr, me.token);
        EXPECT_EQ(r.status, 400) << path;
        EXPECT_TRUE(r.body["message"].is_string()) << path;
    }
}

}  // namespace
}  // namespace qimu::test
