/*
 * Checks the header filtering, retry decision and error bodies of the relay between the page and
 * its server. Requests and responses are rebuilt from selected headers, so what is not selected is
 * dropped, and the relay adds its own token, epoch and protective headers. The retry decision
 * reads a response's status and headers, and the error body supplies a code from the status when
 * none is given.
 */
#include <gtest/gtest.h>

#include "Relay/RelayForwarding.h"

namespace qel {
namespace {

TEST(RelayHeaders, ForwardRequest) {
    // Mixed spellings on purpose: names match regardless of case and come out in one canonical
    // spelling. Cookie, Origin and x-ai-relay are dropped, and the page's own Authorization gives
    // way to the relay's token.
    const HeaderMap page{{"content-type", "application/json"}, {"Cookie", "s=1"}, {"Authorization", "Bearer page"},
                         {"Origin", "ai-app://renderer"}, {"x-ai-relay", "1"}, {"RANGE", "bytes=0-1"}};
    EXPECT_EQ(RelayHeaders::forwardRequest(page, "tok", 17),
              (HeaderMap{{"Content-Type", "application/json"},
                         {"Range", "bytes=0-1"},
                         {"Authorization", "Bearer tok"},
                         {"x-relay-epoch", "17"}}));
    EXPECT_EQ(RelayHeaders::forwardRequest({}, "t", 0).at("x-relay-epoch"), "0");
    EXPECT_EQ(RelayHeaders::forwardRequest({}, "t", -3).at("x-relay-epoch"), "-3");
    // A user app request carries neither Range nor the epoch header.
    EXPECT_EQ(RelayHeaders::forwardUserAppRequest(page, "tok"),
              (HeaderMap{{"Content-Type", "application/json"}, {"Authorization", "Bearer tok"}}));
}

TEST(RelayHeaders, NeverPassesLineBreaks) {
    // A value holding CR, LF or NUL loses its whole header instead of being cleaned up. The NUL
    // case needs the explicit length 3, since a plain literal would end at the NUL.
    const HeaderMap page{{"Accept", "a\r\nX-Evil: 1"}, {"Content-Type", std::string("a\0b", 3)}};
    // The token is held to the same rule, so no Authorization header remains and the epoch stands
    // alone.
    EXPECT_EQ(RelayHeaders::forwardRequest(page, "tok\r\nX: y", 1), (HeaderMap{{"x-relay-epoch", "1"}}));
}

TEST(RelayHeaders, ForwardResponse) {
    const auto withDefaults = [](HeaderMap m) {
        // Set after the caller's headers, matching the relay, whose policy replaces one sent by
        // the server.
        m.insert_or_assign("Content-Security-Policy", "sandbox; default-src 'none'");
        m.insert_or_assign("X-Content-Type-Options", "nosniff");
        return m;
    };
    // With gzip the Content-Length counts the encoded bytes, so it is dropped together with the
    // encoding. For identity, matched after trimming and without regard to case, the length still
    // holds and is kept.
    EXPECT_EQ(RelayHeaders::forwardResponse({{"Content-Encoding", "gzip"}, {"Content-Length", "10"},
                                             {"Set-Cookie", "a"}, {"content-security-policy", "none"}}),
              withDefaults({{"Cache-Control", "no-store"}}));
    EXPECT_EQ(RelayHeaders::forwardResponse({{"Content-Encoding", " \tIdentity "}, {"content-length", "10"}}),
              withDefaults({{"Content-Length", "10"}, {"Cache-Control", "no-store"}}));
    EXPECT_EQ(RelayHeaders::forwardResponse({{"Content-Encoding", ""}, {"Content-Length", "10"}}),
              withDefaults({{"Content-Length", "10"}, {"Cache-Control", "no-store"}}));
    // no-store is a default: a Cache-Control sent by the server wins.
    EXPECT_EQ(RelayHeaders::forwardResponse({{"cache-control", "max-age=60"}, {"Retry-After", "3"}}),
              withDefaults({{"Cache-Control", "max-age=60"}, {"Retry-After", "3"}}));
}

TEST(RelayPolicy, FollowUp) {
    using F = RelayPolicy::FollowUp;
    // A replay takes both a 409 and the current-epoch header; a 409 without it, or a 200 with it,
    // goes to the page as it is.
    EXPECT_EQ(RelayPolicy::followUp(409, {{"X-Relay-Epoch-Current", "4"}}, false), F::refetchManifestAndReplay);
    EXPECT_EQ(RelayPolicy::followUp(409, {{"x-relay-epoch-current", ""}}, true), F::deliver);
    EXPECT_EQ(RelayPolicy::followUp(409, {}, false), F::deliver);
    EXPECT_EQ(RelayPolicy::followUp(200, {{"x-relay-epoch-current", "4"}}, false), F::deliver);
}

TEST(RelayErrorBody, Bodies) {
    EXPECT_EQ(RelayErrorBody::json(404, std::nullopt, "No such view."),
              R"({"error":{"code":"not_found","message":"No such view."}})");
    // The slash comes out escaped as \/, which JSON permits, so comparisons on the exact text must
    // expect it.
    EXPECT_EQ(RelayErrorBody::json(405, std::nullopt, "a/b"), R"({"error":{"code":"bad_request","message":"a\/b"}})");
    EXPECT_EQ(RelayErrorBody::json(503, std::nullopt, ""), R"({"error":{"code":"internal","message":""}})");
    // A code passed in takes precedence over the one derived from the status, here not_found.
    EXPECT_EQ(RelayErrorBody::json(404, "custom", "\"q\""), R"({"error":{"code":"custom","message":"\"q\""}})");
    const std::pair<int, const char*> codes[] = {{400, "bad_request"}, {403, "forbidden"}, {404, "not_found"},
                                                 {405, "bad_request"}, {413, "payload_too_large"}, {500, "internal"}};
    for (auto [status, code] : codes) EXPECT_EQ(RelayErrorBody::code(status), code) << status;
}

}  // namespace
}  // namespace qel
