// Screen sharing: the operations chosen by their own members with their own texts, cursors, and the
// reply and visual sources as canonical text.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/ScreenSharing.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Lets one list of cases cover three wire types: the name in type picks the decoder, and the
// outcome line comes back as text whichever type was read.
std::string decodeSharing(const std::string& type, const std::string& json) {
    // std::function gives the three template instances one common type, and the map is built once,
    // on the first call. The parameter json does not hide the namespace here, because a name
    // before :: is looked up among namespaces and types only.
    static const std::map<std::string, std::function<std::string(std::string_view)>> types{
        {"share", json::decodeOutcome<ScreenShareOperationWire>},
        {"context", json::decodeOutcome<ScreenContextOperationWire>},
        {"cursor", json::decodeOutcome<ScreenCursorWire>},
    };
    // at throws for a name that is not in the map, so a misspelled type fails its test and does
    // not pass unnoticed.
    return types.at(type)(json);
}

using test_support::corrupted;
using test_support::ok;

struct SharingCase {
    // Used as the test's name, so it needs to be unique in the list and made of letters, digits
    // and underscores.
    const char* name;
    // One of the keys in decodeSharing: share, context or cursor.
    std::string type;
    std::string input;
    // The full outcome line. For a success it holds the value as written again, with members in
    // declared order and not in that of the input.
    std::string expected;
};

class ScreenSharingDecoding : public ::testing::TestWithParam<SharingCase> {};

TEST_P(ScreenSharingDecoding, DecodesOrFailsWithTheExactText) {
    const SharingCase& c = GetParam();
    EXPECT_EQ(decodeSharing(c.type, c.input), c.expected) << c.input;
}

// Made of plain letters, so that its length is the one thing a target ref can be refused for.
const std::string k257(257, 'a');

// The mode decides which members are allowed: sourceId is accepted by stop and refused by start,
// and timeoutMs is needed by read and refused by stop. An unknown mode is reported before the
// undeclared x beside it, with an empty path and without naming the value. Two equal refs of "a b"
// are both repeated and malformed; the repeat is reported, so that check comes first. An absent
// "after" stays absent when written again, and an empty one stays an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenSharingDecoding,
    ::testing::Values(
        SharingCase{"start", "share", R"({"kind":"screenShare","mode":"start"})", ok(R"({"kind":"screenShare","mode":"start"})")},
        SharingCase{"start_refuses_source", "share", R"({"kind":"screenShare","mode":"start","sourceId":"s"})",
             corrupted(R"(["sourceId"])", "Unexpected member sourceId.")},
        SharingCase{"start_with_wrong_kind", "share", R"({"mode":"start","kind":"screenContext"})",
             corrupted(R"(["kind"])", "kind must be screenShare.")},
        SharingCase{"unknown_mode_not_named", "share", R"({"kind":"screenShare","mode":"pause","x":1})",
             corrupted("[]", "Unknown screen sharing mode.")},
        SharingCase{"mode_letter_case", "share", R"({"kind":"screenShare","mode":"Start"})",
             corrupted("[]", "Unknown screen sharing mode.")},
        SharingCase{"missing_mode", "share", R"({"kind":"screenShare"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"mode\"."})"},
        SharingCase{"mode_not_text", "share", R"({"kind":"screenShare","mode":1})",
             R"({"ok":false,"kind":"typeMismatch","path":["mode"],"message":"Expected to decode String but found a number instead."})"},
        SharingCase{"stop_without_source", "share", R"({"mode":"stop","kind":"screenShare"})",
             ok(R"({"kind":"screenShare","mode":"stop"})")},
        SharingCase{"stop_with_source", "share", R"({"mode":"stop","kind":"screenShare","sourceId":"display-1"})",
             ok(R"({"kind":"screenShare","mode":"stop","sourceId":"display-1"})")},
        SharingCase{"stop_null_source", "share", R"({"mode":"stop","kind":"screenShare","sourceId":null})",
             R"({"ok":false,"kind":"valueNotFound","path":["sourceId"],"message":"Expected String value but found null instead."})"},
        SharingCase{"stop_source_pattern", "share", R"({"mode":"stop","kind":"screenShare","sourceId":"a b"})",
             corrupted(R"(["sourceId"])", "sourceId must match ^[a-zA-Z0-9_-]+$.")},
        SharingCase{"stop_refuses_timeout", "share", R"({"mode":"stop","kind":"screenShare","timeoutMs":1})",
             corrupted(R"(["timeoutMs"])", "Unexpected member timeoutMs.")},
        SharingCase{"read_without_after", "share", R"({"mode":"read","kind":"screenShare","timeoutMs":30000})",
             ok(R"({"kind":"screenShare","mode":"read","timeoutMs":30000})")},
        SharingCase{"read_with_empty_after", "share", R"({"mode":"read","kind":"screenShare","after":[],"timeoutMs":0})",
             ok(R"({"kind":"screenShare","mode":"read","after":[],"timeoutMs":0})")},
        SharingCase{"read_timeout_above", "share", R"({"mode":"read","kind":"screenShare","timeoutMs":30001})",
             corrupted(R"(["timeoutMs"])", "timeoutMs must be 0 to 30000.")},
        SharingCase{"read_without_timeout", "share", R"({"mode":"read","kind":"screenShare"})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"timeoutMs\"."})"},
        SharingCase{"read_five_cursors", "share",
             R"({"mode":"read","kind":"screenShare","timeoutMs":1,"after":[{"sourceId":"a","sequence":0},{"sourceId":"a","sequence":0},{"sourceId":"a","sequence":0},{"sourceId":"a","sequence":0},{"sourceId":"a","sequence":0}]})",
             corrupted(R"(["after"])", "after must have 0 to 4 items.")},
        SharingCase{"read_cursor_failure_inside_after", "share",
             R"({"mode":"read","kind":"screenShare","timeoutMs":1,"after":[{"sourceId":"a","sequence":-1}]})",
             corrupted(R"(["after",0,"sequence"])", "sequence must be 0 to 9223372036854775807.")},
        SharingCase{"cursor_sequence_zero", "cursor", R"({"sequence":0,"sourceId":"a"})", ok(R"({"sourceId":"a","sequence":0})")},
        SharingCase{"cursor_third_member", "cursor", R"({"sourceId":"a","sequence":0,"label":"x"})",
             corrupted(R"(["label"])", "Unexpected member label.")},
        SharingCase{"context_minimal", "context", R"({"kind":"screenContext","targetRefIds":[],"includeShared":false,"limit":1})",
             ok(R"({"kind":"screenContext","targetRefIds":[],"includeShared":false,"limit":1})")},
        SharingCase{"context_limit_zero", "context", R"({"kind":"screenContext","targetRefIds":[],"includeShared":false,"limit":0})",
             corrupted(R"(["limit"])", "limit must be 1 to 4.")},
        SharingCase{"context_limit_five", "context", R"({"kind":"screenContext","targetRefIds":[],"includeShared":false,"limit":5})",
             corrupted(R"(["limit"])", "limit must be 1 to 4.")},
        SharingCase{"context_wrong_kind", "context", R"({"kind":"screenShare","targetRefIds":[],"includeShared":false,"limit":1})",
             corrupted(R"(["kind"])", "kind must be screenContext.")},
        SharingCase{"context_repeat_before_form", "context",
             R"({"kind":"screenContext","targetRefIds":["a b","a b"],"includeShared":true,"limit":1})",
             corrupted(R"(["targetRefIds"])", "targetRefIds must not repeat items.")},
        SharingCase{"context_ref_with_blank", "context",
             R"({"kind":"screenContext","targetRefIds":["ok.1","a b"],"includeShared":true,"limit":1})",
             corrupted(R"(["targetRefIds"])", "Invalid visual target ref.")},
        SharingCase{"context_empty_ref", "context", R"({"kind":"screenContext","targetRefIds":[""],"includeShared":true,"limit":1})",
             corrupted(R"(["targetRefIds"])", "Invalid visual target ref.")},
        SharingCase{"context_long_ref", "context",
             R"({"kind":"screenContext","targetRefIds":[")" + k257 + R"("],"includeShared":true,"limit":1})",
             corrupted(R"(["targetRefIds"])", "Invalid visual target ref.")},
        SharingCase{"context_five_refs", "context",
             R"({"kind":"screenContext","targetRefIds":["a","b","c","d","e"],"includeShared":true,"limit":1})",
             corrupted(R"(["targetRefIds"])", "targetRefIds must have 0 to 4 items.")},
        SharingCase{"context_undeclared_member", "context",
             R"({"kind":"screenContext","targetRefIds":[],"includeShared":true,"limit":1,"sources":[]})",
             corrupted(R"(["sources"])", "Unexpected member sources.")}),
    [](const ::testing::TestParamInfo<SharingCase>& info) { return std::string(info.param.name); });

const time::Instant kChecked{1767225600123};  // 2026-01-01T00:00:00.123Z

TEST(ScreenSharingReply, SharingAndEndedAsCanonicalText) {
    // Sharing without sources still writes the member, as an empty list. ComputerWireCoding sorts
    // members by name, which puts state last.
    EXPECT_EQ(ComputerWireCoding::encode(ScreenShareReplyWire{ScreenShareReplyWire::Sharing{}}),
              R"({"kind":"screenShare","sources":[],"state":"sharing"})");
    // The ended state carries a reason in place of the sources, and no sources member is written
    // for it.
    EXPECT_EQ(ComputerWireCoding::encode(ScreenShareReplyWire{ScreenShareReplyWire::EndedWith{ScreenShareReplyWire::Ended::captureFailed}}),
              R"({"kind":"screenShare","reason":"captureFailed","state":"ended"})");
}

TEST(ScreenSharingReply, VisualSourcesByState) {
    // Id, label, sequence and time of the check are common to the states; the last argument
    // chooses the state and brings the members that belong to it. Unchanged brings none.
    const ComputerVisualSourceWire unchanged("display-1", "Main display", 7, kChecked, ComputerVisualSourceWire::Unchanged{});
    EXPECT_EQ(ComputerWireCoding::encode(unchanged),
              R"({"checkedAt":"2026-01-01T00:00:00.123Z","label":"Main display","sequence":7,"sourceId":"display-1","state":"unchanged"})");

    const ComputerVisualSourceWire unavailable("w", "", 0, kChecked,
                                               ComputerVisualSourceWire::Unavailable{ScreenShareUnavailable::targetUnavailable});
    // An empty label and a sequence of 0 are real values and are written, not left out.
    EXPECT_EQ(ComputerWireCoding::encode(unavailable),
              R"({"checkedAt":"2026-01-01T00:00:00.123Z","label":"","reason":"targetUnavailable","sequence":0,"sourceId":"w","state":"unavailable"})");

    // Padding kept; "/" and "+" of the alphabet written bare.
    const ComputerVisualSourceWire frame("w", "L", 1, kChecked,
                                         ComputerVisualSourceWire::Frame{time::Instant{0}, 2, 1, {0xFB, 0xFF, 0xBF, 0x01}});
    // The bytes FB FF BF split into the six-bit values 62, 63, 62, 63, which are "+/+/". The
    // single byte 01 that remains gives "AQ" and two padding signs. JSON would also allow the
    // slash to be escaped, so the exact text matters here.
    EXPECT_EQ(ComputerWireCoding::encode(frame),
              R"({"base64":"+/+/AQ==","capturedAt":"1970-01-01T00:00:00.000Z","checkedAt":"2026-01-01T00:00:00.123Z",)"
              R"("height":1,"label":"L","mime":"image/jpeg","sequence":1,"sourceId":"w","state":"frame","width":2})");

    const ComputerVisualSourceWire empty("w", "L", 1, kChecked, ComputerVisualSourceWire::Frame{kChecked, 1, 1, {}});
    // A frame without bytes keeps its base64 member with an empty text.
    EXPECT_NE(ComputerWireCoding::encode(empty).find(R"("base64":"")"), std::string::npos);

    const ScreenShareReplyWire sharing{ScreenShareReplyWire::Sharing{{unchanged, unavailable}}};
    // json::encode keeps the declared order, so kind and state come before sources. The canonical
    // encoder used above would sort them. Only the start of the text is compared.
    EXPECT_EQ(json::encode(sharing).rfind(R"({"kind":"screenShare","state":"sharing","sources":[{"sourceId":"display-1")", 0),
              0u);
}

TEST(ScreenSharingReply, Base64OfEveryRemainder) {
    // The lengths 1, 2, 3 and 6 leave remainders 1, 2, 0 and 0 when divided by three, which gives
    // two padding signs, one, and none. The six bytes also show that a second group follows the
    // first without a break.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases{
        {{'f'}, "Zg=="}, {{'f', 'o'}, "Zm8="}, {{'f', 'o', 'o'}, "Zm9v"}, {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"}};
    for (const auto& [bytes, text] : cases) {
        const ComputerVisualSourceWire source("w", "L", 1, kChecked, ComputerVisualSourceWire::Frame{kChecked, 1, 1, bytes});
        // The closing quote is part of the search. Without it "Zm9v" would also be found at the
        // start of the longer "Zm9vYmFy".
        EXPECT_NE(json::encode(source).find("\"base64\":\"" + text + "\""), std::string::npos) << text;
    }
}

// Labels are compared by what they mean as Unicode text and not byte by byte; the other members
// and the state count as well.
TEST(ScreenSharingEquality, MemberwiseWithCanonicalTexts) {
    // Here the accented letter is one scalar, U+00E9. The label below writes it as an e followed
    // by the combining accent U+0301, so the bytes differ while the two texts are canonically
    // equivalent.
    const ComputerVisualSourceWire a("w", "caf\xC3\xA9", 1, kChecked, ComputerVisualSourceWire::Unchanged{});
    const ComputerVisualSourceWire b("w", "cafe\xCC\x81", 1, kChecked, ComputerVisualSourceWire::Unchanged{});
    EXPECT_EQ(a, b);
    // Equivalence does not go as far as ignoring accents: the plain e makes a different label.
    EXPECT_NE(a, ComputerVisualSourceWire("w", "cafe", 1, kChecked, ComputerVisualSourceWire::Unchanged{}));
    // Id, label, sequence and time are the same as in a, so the state alone makes the difference.
    EXPECT_NE(a, ComputerVisualSourceWire("w", "caf\xC3\xA9", 1, kChecked,
                                          ComputerVisualSourceWire::Unavailable{ScreenShareUnavailable::blank}));
    // An absent cursor list differs from an empty one.
    auto absent = json::decode<ScreenShareOperationWire>(R"({"kind":"screenShare","mode":"read","timeoutMs":5})");
    auto empty = json::decode<ScreenShareOperationWire>(R"({"kind":"screenShare","mode":"read","timeoutMs":5,"after":[]})");
    // The two also encode differently, one without the "after" member and one with an empty list,
    // so treating them as equal would hide a change in the written text.
    EXPECT_NE(absent, empty);
}

}  // namespace
}  // namespace qel
