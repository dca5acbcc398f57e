/*
 * Checks the gate that each upstream WebSocket frame passes: a frame is either forwarded with its
 * recognised type or answered with a close code and reason. The forward and refuse helpers build
 * the expected verdicts for the tables. The last two tests cover the translation of close codes
 * and the trimming of close reasons, which need no frame.
 */
#include <gtest/gtest.h>

#include "Stream/UpstreamFrameFilter.h"

namespace qel {
namespace {

UpstreamVerdict forward(UpstreamFrameType t) { return {UpstreamVerdict::Forward{t}}; }
// Refusals expected here all use 1008, WebSocket's policy violation code, so only the reason tells
// them apart.
UpstreamVerdict refuse(const char* reason) { return {UpstreamVerdict::Close{1008, reason}}; }

constexpr const char* kNotObject = "The frame is not a JSON object.";
constexpr const char* kType = "The frame needs exactly one string type.";
constexpr const char* kNotAccepted = "This frame type is not accepted.";

TEST(UpstreamFrameFilter, Verdicts) {
    struct Case {
        std::string text;
        UpstreamVerdict expected;
    };
    // The shape of the text is judged before the type, and the type before its name. A ping with a
    // trailing comma is therefore not an object, two equal types are still one too many, and
    // "Ping" fails only at the last step because names are case-sensitive.
    const Case cases[] = {
        {R"({"type":"subscribe","epoch":0,"x":[1]})", forward(UpstreamFrameType::subscribe)},
        {R"({"type":"ping"})", forward(UpstreamFrameType::ping)},
        {R"({"\u0074ype":"ping"})", forward(UpstreamFrameType::ping)},
        {R"({"type":"p\u0069ng"})", forward(UpstreamFrameType::ping)},
        {"[]", refuse(kNotObject)},
        {"null", refuse(kNotObject)},
        {R"("ping")", refuse(kNotObject)},
        {"", refuse(kNotObject)},
        {R"({"type":"ping",})", refuse(kNotObject)},
        {R"({"type":"ping","type":"ping"})", refuse(kType)},
        {"{}", refuse(kType)},
        {R"({"type":1})", refuse(kType)},
        {R"({"type":null})", refuse(kType)},
        {R"({"type":["ping"]})", refuse(kType)},
        {R"({"type":"Ping"})", refuse(kNotAccepted)},
        {R"({"type":"pong"})", refuse(kNotAccepted)},
    };
    for (const auto& c : cases) EXPECT_EQ(UpstreamFrameFilter::check(UpstreamFrame::text(c.text)), c.expected) << c.text;
    EXPECT_EQ(UpstreamFrameFilter::check(UpstreamFrame::binary(R"({"type":"ping"})")),
              refuse("Binary frames are not accepted."));
}

TEST(UpstreamFrameFilter, SizeCountsBytes) {
    std::string ping = R"({"type":"ping"})";
    // Trailing blanks are legal JSON, so the padded text is still a valid ping at exactly
    // maxFrameBytes, and one more blank is too much.
    std::string exact = ping + std::string(UpstreamFrameFilter::maxFrameBytes - ping.size(), ' ');
    EXPECT_EQ(UpstreamFrameFilter::check(UpstreamFrame::text(exact)), forward(UpstreamFrameType::ping));
    EXPECT_EQ(UpstreamFrameFilter::check(UpstreamFrame::text(exact + " ")), refuse("The frame is too large."));
    std::string wide = R"({"type":"ping","x":")";
    while (wide.size() < 65600) wide += "\u4E2D";  // three bytes each
    // The text is now 65600 bytes, 20 of prefix and 21860 characters of three bytes, and this adds
    // two. Counted in characters it would fit and pass as a ping.
    wide += "\"}";
    EXPECT_LT(wide.size() / 3, UpstreamFrameFilter::maxFrameBytes);
    EXPECT_EQ(UpstreamFrameFilter::check(UpstreamFrame::text(wide)), refuse("The frame is too large."));
    EXPECT_EQ(UpstreamFrameFilter::check(UpstreamFrame::text(std::string(600, '[') + std::string(600, ']'))),
              refuse(kNotObject));
}

TEST(WebSocketCloseCode, UpstreamCodes) {
    // Both ends of 3000 to 4999 pass unchanged; their outer neighbours and the protocol's own 1001
    // and 1008 become 1000.
    const std::pair<long long, int> cases[] = {{3000, 3000}, {4999, 4999}, {2999, 1000}, {5000, 1000},
                                               {1001, 1000}, {1008, 1000}, {0, 1000},    {-1, 1000}};
    for (auto [page, up] : cases) EXPECT_EQ(WebSocketCloseCode::upstream(page), up) << page;
}

TEST(WebSocketCloseCode, ReasonKeepsWholeCharacters) {
    // A WebSocket control frame carries at most 125 bytes and the close code takes two, which
    // leaves 123 for the reason.
    EXPECT_EQ(WebSocketCloseCode::reason(std::string(124, 'a')), std::string(123, 'a'));
    EXPECT_EQ(WebSocketCloseCode::reason(std::string(123, 'a')), std::string(123, 'a'));
    // A flag (two scalars, eight bytes) starting at byte 120 straddles byte 123: it goes whole.
    std::string flagged = std::string(119, 'a') + "\U0001F1EF\U0001F1F5";
    EXPECT_EQ(WebSocketCloseCode::reason(flagged), std::string(119, 'a'));
}

}  // namespace
}  // namespace qel
