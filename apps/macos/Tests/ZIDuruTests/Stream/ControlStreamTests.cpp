/*
 * Checks the texts sent on the control stream, the clipping of error messages, the delay before
 * reconnecting, and the reading of a request's input. The frames are compared as exact strings,
 * which works because the encoder writes object members in sorted order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Stream/ControlStream.h"

namespace qel {
namespace {

// The slash in the default id shows up unescaped in the expected frames.
CapabilityRequest request(std::string id = "req/1", std::int64_t revision = 7) {
    CapabilityRequest r;
    r.id = std::move(id);
    r.revision = revision;
    return r;
}

TEST(ControlStream, FixedFrames) {
    EXPECT_EQ(ControlStream::subscribe(),
              R"({"epoch":0,"seq":0,"status":true,"taskActivity":true,"taskIds":[],"type":"subscribe"})");
    EXPECT_EQ(ControlStream::ping(), R"({"type":"ping"})");
    // The list is sent as given: the order stays and the repeated file.pick is not removed.
    EXPECT_EQ(ControlStream::register_({DesktopCapability::filePick, DesktopCapability::clipboardRead,
                                        DesktopCapability::filePick}),
              R"({"capabilities":["file.pick","clipboard.read","file.pick"],"type":"capability.register"})");
    EXPECT_EQ(ControlStream::register_({}), R"({"capabilities":[],"type":"capability.register"})");
}

TEST(ControlStream, ResultFrames) {
    // A null value is still written out, so a success always carries the member in these frames.
    EXPECT_EQ(ControlStream::result(CapabilityResult::success(request(), JSONValue(nullptr))),
              R"({"result":{"ok":true,"requestId":"req/1","revision":7,"value":null},"type":"capability.result"})");
    // Keys sort by byte value, which puts the capital M before a, and the number 1.0 is written as
    // 1.
    JSONValue::Object value{{"z", JSONValue(1.0)}, {"a", JSONValue("é/x")}, {"M", JSONValue(true)}};
    EXPECT_EQ(ControlStream::result(CapabilityResult::success(request(), JSONValue(value))),
              R"({"result":{"ok":true,"requestId":"req/1","revision":7,"value":{"M":true,"a":"é/x","z":1}},"type":"capability.result"})");
    // A failure has an error member even when the message is empty, and no value member.
    EXPECT_EQ(ControlStream::result(CapabilityResult::failure(request("r", -2), "")),
              R"({"result":{"error":"","ok":false,"requestId":"r","revision":-2},"type":"capability.result"})");
    // JSON has no infinity, so encoding throws even when the number is nested inside an array.
    EXPECT_THROW(ControlStream::result(CapabilityResult::success(
                     request(), JSONValue(JSONValue::Array{JSONValue(std::numeric_limits<double>::infinity())}))),
                 json::EncodingError);
}

TEST(ControlStream, FailureClipsWholeCharacters) {
    // The limit is 2000 characters, so the last of the 2001 is cut.
    EXPECT_EQ(CapabilityResult::failure(request(), std::string(2001, 'e')).error, std::string(2000, 'e'));
    std::string family;
    // Each family is one visible character made of 5 code points, or 18 bytes. 2000 of them fill
    // the limit exactly, though they take 36000 bytes. Counting bytes or code points would cut
    // them short, possibly in the middle of a family.
    for (int i = 0; i < 2000; ++i) family += "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    EXPECT_EQ(CapabilityResult::failure(request(), family).error, family);
    EXPECT_EQ(CapabilityResult::failure(request(), family + "x").error, family);
}

TEST(ControlStream, ReconnectDelays) {
    // The delay starts at 250 ms and doubles with each failure up to 5000 ms: 4 failures give
    // 4000, and 5 would give 8000 but are capped. Negative counts act like 0, and the largest
    // count must reach the cap without overflowing.
    const std::pair<long long, long long> cases[] = {
        {-3, 250}, {0, 250}, {1, 500}, {2, 1000}, {3, 2000}, {4, 4000}, {5, 5000}, {6, 5000},
        {std::numeric_limits<long long>::max(), 5000}, {std::numeric_limits<long long>::min(), 250},
    };
    for (auto [failures, millis] : cases) {
        EXPECT_EQ(ControlStream::reconnectDelay(failures).count(), millis) << failures;
    }
}

TEST(CapabilityRequest, InputAbsentOrNullIsNull) {
    const char* base =
        R"({"id":"","revision":1,"capability":"file.save","taskId":"","runId":"","executionId":"","operationId":"","expiresAt":"","createdAt":"")";
    // Both endings complete the open object, once without input and once with null. Encoding
    // writes the null in either case, so the difference is not preserved.
    for (std::string tail : {"}", R"(,"input":null})"}) {
        auto r = json::decode<CapabilityRequest>(std::string(base) + tail);
        EXPECT_TRUE(r.input.isNull());
        EXPECT_NE(json::encode(r).find(R"("input":null)"), std::string::npos);
    }
    // The text now holds revision twice, first as a number and then as a string, and decoding it
    // throws.
    EXPECT_THROW(json::decode<CapabilityRequest>(std::string(base) + R"(,"revision":"1"})"), json::DecodingError);
}

}  // namespace
}  // namespace qel
