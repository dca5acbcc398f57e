// Canonical wire text, the wire timestamp, clipping, and the identifier kinds.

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
    static constexpr auto members() {
        using namespace json::decl;
        using W = CodingProbeReply;
        return table(field<&W::ok>("ok"), field<&W::error>("error"), field<&W::requestId>("requestId"),
                     field<&W::url>("url"));
    }
};

namespace {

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
    try {
        ComputerWireCoding::decode<ComputerErrorWire>(R"({"code":"busy","message":"m","extra":1})");
        FAIL() << "accepted an undeclared member";
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.message(), "Unexpected member extra.");
    }
    EXPECT_THROW(ComputerWireCoding::decode<ComputerErrorWire>("{"), json::DecodingError);
}

TEST(ComputerWireCoding, RefusesNumbersJsonCannotHold) {
    ComputerRectWire r{std::nan(""), 0, 1, 1};
    EXPECT_THROW(ComputerWireCoding::encode(r), json::EncodingError);
    r = {0, 0, std::numeric_limits<double>::infinity(), 1};
    EXPECT_THROW(ComputerWireCoding::encode(r), json::EncodingError);
}

TEST(ComputerWireCoding, TimestampHasThreeFractionDigitsAndZ) {
    const auto at = time::parseDateTime("2026-03-04T05:06:07.089Z");
    ASSERT_TRUE(at);
    EXPECT_EQ(ComputerWireCoding::timestamp(*at), "2026-03-04T05:06:07.089Z");
    EXPECT_EQ(ComputerWireCoding::timestamp(time::Instant{0}), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(ComputerWireCoding::timestamp(time::Instant{-1}), "1969-12-31T23:59:59.999Z");
}

struct ClipCase {
    const char* name;
    std::string text;
    std::int64_t count;
    std::string expected;
};

class WireClipped : public ::testing::TestWithParam<ClipCase> {};

TEST_P(WireClipped, KeepsTheFirstScalars) {
    EXPECT_EQ(wireClipped(GetParam().text, GetParam().count), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WireClipped,
    ::testing::Values(ClipCase{"shorter", "abcdef", 3, "abc"}, ClipCase{"unchanged", "ab", 3, "ab"},
                      ClipCase{"to_zero", "ab", 0, ""}, ClipCase{"negative_count", "ab", -4, ""},
                      // a letter and its combining accent are two scalars
                      ClipCase{"splits_combining_mark", "e\xCC\x81x", 1, "e"},
                      // a flag is two regional indicators
                      ClipCase{"splits_flag", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", 1, "\xF0\x9F\x87\xAF"},
                      ClipCase{"four_byte_scalars", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, "\xF0\x9F\x98\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WireClipped, ErrorMessageBound) {
    const std::string exact(2000, 'a');
    EXPECT_EQ(wireClipped(exact, ComputerWireLimits::maxErrorMessage), exact);
    EXPECT_EQ(wireClipped(exact + "b", ComputerWireLimits::maxErrorMessage), exact);
}

struct KindCase {
    const char* name;
    json::decl::Text kind;
    std::string text;
    bool matches;
};

class IdentifierKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(IdentifierKinds, Match) {
    EXPECT_EQ(ComputerWireKind::matches(GetParam().text, GetParam().kind), GetParam().matches) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifierKinds,
    ::testing::Values(
        KindCase{"identifier", ComputerWireKind::identifier, "a-b_C9", true},
        KindCase{"identifier_dot", ComputerWireKind::identifier, "a.b", false},
        KindCase{"identifier_129", ComputerWireKind::identifier, std::string(129, 'a'), false},
        KindCase{"reference_dot_colon", ComputerWireKind::reference, "obs:1.2", true},
        KindCase{"reference_blank", ComputerWireKind::reference, "a b", false},
        KindCase{"action_upper_case", ComputerWireKind::actionIdentifier, "0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", true},
        KindCase{"action_no_dashes", ComputerWireKind::actionIdentifier, "0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d", false},
        KindCase{"hash_lower", ComputerWireKind::contentHash, std::string(64, 'a'), true},
        KindCase{"hash_upper", ComputerWireKind::contentHash, std::string(64, 'A'), false},
        KindCase{"web_scheme_only", ComputerWireKind::webAddress, "https://", true},
        KindCase{"web_ftp", ComputerWireKind::webAddress, "ftp://x", false},
        KindCase{"web_upper_scheme", ComputerWireKind::webAddress, "HTTPS://x", false},
        KindCase{"web_too_long", ComputerWireKind::webAddress, "https://" + std::string(2041, 'a'), false},
        KindCase{"path_single_slash", ComputerWireKind::absolutePath, "/", false},
        KindCase{"path", ComputerWireKind::absolutePath, "/a", true},
        KindCase{"operation_any_text", ComputerWireKind::operationIdentifier, "op 1/2", true},
        KindCase{"operation_empty", ComputerWireKind::operationIdentifier, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel
