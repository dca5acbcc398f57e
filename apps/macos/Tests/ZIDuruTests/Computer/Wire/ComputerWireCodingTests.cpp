// Canonical wire text and the wire timestamp.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/ComputerWireCoding.h"

namespace qel {

// A reply-shaped record whose declaration order is not the canonical order.
struct CodingProbeReply {
    bool ok = false;
    ComputerErrorWire error;
    std::string requestId;
    std::string url;
    // Lists the members for the JSON layer under their wire names, in declaration order. That
    // order has to stay unsorted, with ok first, or the sorting test would pass without any
    // sorting.
    static constexpr auto members() {
        using namespace json::decl;
        using W = CodingProbeReply;
        return table(field<&W::ok>("ok"), field<&W::error>("error"), field<&W::requestId>("requestId"),
                     field<&W::url>("url"));
    }
};

namespace {

// ok is declared first but comes out after error. The quotes inside the message are escaped, while
// the slashes in both texts are not.
TEST(ComputerWireCoding, SortsKeysAtEveryDepthAndKeepsSlashesBare) {
    CodingProbeReply reply{false, ComputerErrorWire(ComputerErrorCode::locked, "held by \"other\"/host",
                                                    ComputerRefusalReason::covered),
                           "r-1", "https://example.com/a/b"};
    EXPECT_EQ(ComputerWireCoding::encode(reply),
              R"({"error":{"code":"locked","message":"held by \"other\"/host","reason":"covered"},"ok":false,)"
              R"("requestId":"r-1","url":"https://example.com/a/b"})");
}

TEST(ComputerWireCoding, WritesNonAsciiAsItselfAndEscapesControls) {
    ComputerErrorWire e(ComputerErrorCode::busy, "caf\xC3\xA9\n\x01");
    EXPECT_EQ(ComputerWireCoding::encode(e), "{\"code\":\"busy\",\"message\":\"caf\xC3\xA9\\n\\u0001\"}");
}

TEST(ComputerWireCoding, DecodeIsTheStrictDecoder) {
    EXPECT_EQ(ComputerWireCoding::decode<ComputerErrorWire>(R"({"message":"m","code":"paused"})"),
              ComputerErrorWire(ComputerErrorCode::cancelled, "m"));
    // Caught by hand instead of with EXPECT_THROW because the message is checked too. FAIL reports
    // the case in which nothing is thrown.
    try {
        ComputerWireCoding::decode<ComputerErrorWire>(R"({"code":"busy","message":"m","extra":1})");
        FAIL() << "accepted an undeclared member";
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.message(), "Unexpected member extra.");
    }
    // Text that is not complete JSON raises the same exception type as a broken rule, so callers
    // need only one handler.
    EXPECT_THROW(ComputerWireCoding::decode<ComputerErrorWire>("{"), json::DecodingError);
}

// Encoding throws for NaN and infinity instead of writing null or 0. Filling the rectangle
// directly avoids fromRect, which would have turned both into zeros.
TEST(ComputerWireCoding, RefusesNumbersJsonCannotHold) {
    ComputerRectWire r{std::nan(""), 0, 1, 1};
    EXPECT_THROW(ComputerWireCoding::encode(r), json::EncodingError);
    // Replaces the whole rectangle, so the NaN is gone and the infinite width is the only cause of
    // the second error.
    r = {0, 0, std::numeric_limits<double>::infinity(), 1};
    EXPECT_THROW(ComputerWireCoding::encode(r), json::EncodingError);
}

// The fraction keeps its leading zero, as in .089, and is written even when it is .000.
TEST(ComputerWireCoding, TimestampHasThreeFractionDigitsAndZ) {
    const auto at = time::parseDateTime("2026-03-04T05:06:07.089Z");
    ASSERT_TRUE(at);
    EXPECT_EQ(ComputerWireCoding::timestamp(*at), "2026-03-04T05:06:07.089Z");
    EXPECT_EQ(ComputerWireCoding::timestamp(time::Instant{0}), "1970-01-01T00:00:00.000Z");
    // One millisecond before the epoch has to round down to the previous second: 59 seconds and
    // 999 milliseconds. Division that truncates towards zero would give second 0 with a negative
    // remainder.
    EXPECT_EQ(ComputerWireCoding::timestamp(time::Instant{-1}), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace qel
