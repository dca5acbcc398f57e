// Progress reports and their geometry: the kind read first with its own text, sizes in nested objects
// written as JSON can hold them, the builder, and which report supersedes which.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/Progress.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using test_support::corrupted;
using test_support::ok;

// Written in lower case with dashes. Cases about the form of an action id spell out the same
// digits in upper case or without dashes.
const std::string kProgressAction = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kRect = R"({"x":1,"y":2,"width":3,"height":4})";

// The middle part starts with a comma and lands between phase and validUntil. That is where
// observationRefId stands in the written order, so the same text can serve as input and as
// expected output. The operation id holds a blank on purpose: that member has a length bound but
// no pattern.
std::string report(const std::string& middle = "", const std::string& geometry = R"({"kind":"unavailable"})",
                   const std::string& ids = "") {
    return R"({"taskId":"task-1","runId":"run_1","operationId":"op 1","actionId":")" + kProgressAction +
           R"(","hostGeneration":2,"seq":0,"phase":"dispatching")" + middle + ids +
           R"(,"validUntil":"2026-01-01T00:00:00.000Z","geometry":)" + geometry + "}";
}

struct Case {
    // Becomes part of the test's name, so it may hold letters, digits and underscores and must
    // differ from the other names in the list.
    const char* name;
    // Chooses the decoder: true reads the input as a geometry on its own, false as a whole
    // progress report.
    bool geometry;
    std::string input;
    // The complete outcome line, for success as well as failure.
    std::string expected;
};

// The body is empty because the base class already carries the parameter.
class ProgressDecoding : public ::testing::TestWithParam<Case> {};

TEST_P(ProgressDecoding, DecodesOrFailsWithTheExactText) {
    const Case& c = GetParam();
    const std::string out = c.geometry ? json::decodeOutcome<ComputerGeometryWire>(c.input)
                                       : json::decodeOutcome<ComputerProgressWire>(c.input);
    // The whole line is compared. Cases whose input has its members in another order therefore
    // also fix the order in which they are written: rect, displayId, kind comes back as kind,
    // displayId, rect.
    EXPECT_EQ(out, c.expected) << c.input;
}

// Many inputs stop right after the faulty member. A report with hostGeneration 0 lacks seq and
// phase but gets the range text, since members are read in turn and the first fault ends the
// reading. The upper case action id is shown to be accepted the same way: the failure named is
// that of the next member. The kind is judged before undeclared members, so kind "window" with an
// extra x is an unknown geometry. The same fault has path [] alone and ["geometry"] inside a
// report.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressDecoding,
    ::testing::Values(
        Case{"minimal_report", false, report(), ok(report())},
        Case{"optional_members_in_order", false, report(R"(,"observationRefId":"obs:1")"),
             ok(report(R"(,"observationRefId":"obs:1")"))},
        Case{"observation_null", false, report(R"(,"observationRefId":null)"),
             R"({"ok":false,"kind":"valueNotFound","path":["observationRefId"],"message":"Expected String value but found null instead."})"},
        Case{"label_null", false, R"({"label":null,"taskId":"t","runId":"r","operationId":"o","actionId":")" + kProgressAction +
                                      R"(","hostGeneration":1,"seq":0,"phase":"done","validUntil":"","geometry":{"kind":"unavailable"}})",
             R"({"ok":false,"kind":"valueNotFound","path":["label"],"message":"Expected String value but found null instead."})"},
        Case{"host_generation_zero", false,
             R"({"taskId":"t","runId":"r","operationId":"o","actionId":")" + kProgressAction + R"(","hostGeneration":0})",
             corrupted(R"(["hostGeneration"])", "hostGeneration must be 1 to 9223372036854775807.")},
        Case{"empty_valid_until", false,
             R"({"taskId":"t","runId":"r","operationId":"o","actionId":")" + kProgressAction +
                 R"(","hostGeneration":1,"seq":0,"phase":"cleared","validUntil":"","label":"click","geometry":{"kind":"unavailable"}})",
             ok(R"({"taskId":"t","runId":"r","operationId":"o","actionId":")" + kProgressAction +
                R"(","hostGeneration":1,"seq":0,"phase":"cleared","validUntil":"","label":"click","geometry":{"kind":"unavailable"}})")},
        Case{"action_id_upper_case", false,
             R"({"taskId":"t","runId":"r","operationId":"o","actionId":"0F8FAD5B-D9CB-469F-A165-70867728950E","hostGeneration":0})",
             corrupted(R"(["hostGeneration"])", "hostGeneration must be 1 to 9223372036854775807.")},
        Case{"action_id_without_dashes", false,
             R"({"taskId":"t","runId":"r","operationId":"o","actionId":"0f8fad5bd9cb469fa16570867728950e"})",
             corrupted(R"(["actionId"])",
                       "actionId must match ^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$.")},
        Case{"task_id_pattern", false, R"({"taskId":"t 1"})", corrupted(R"(["taskId"])", "taskId must match ^[a-zA-Z0-9_-]+$.")},
        Case{"operation_id_has_no_pattern", false, R"({"taskId":"t","runId":"r","operationId":""})",
             corrupted(R"(["operationId"])", "operationId must have 1 to 128 characters.")},
        Case{"phase_unknown", false,
             R"({"taskId":"t","runId":"r","operationId":"o","actionId":")" + kProgressAction + R"(","hostGeneration":1,"seq":0,"phase":"started"})",
             corrupted(R"(["phase"])", "Cannot initialize ComputerProgressPhase from invalid String value started")},
        Case{"geometry_path", false, report("", R"({"kind":"window"})"), corrupted(R"(["geometry"])", "Unknown geometry window.")},
        Case{"undeclared_member", false, report(R"(,"step":1)"), corrupted(R"(["step"])", "Unexpected member step.")},
        Case{"screen", true, R"({"rect":)" + kRect + R"(,"displayId":0,"kind":"screen"})",
             ok(R"({"kind":"screen","displayId":0,"rect":)" + kRect + "}")},
        Case{"screen_negative_display", true, R"({"kind":"screen","displayId":-1,"rect":)" + kRect + "}",
             corrupted(R"(["displayId"])", "displayId must be 0 to 9223372036854775807.")},
        Case{"viewport_size_read_first", true, R"({"kind":"viewport","pageId":"p 1","rect":)" + kRect + R"(,"viewport":{"width":-1,"height":1}})",
             corrupted(R"(["viewport","width"])", "width must be 0.0 to inf.")},
        Case{"viewport", true, R"({"kind":"viewport","viewport":{"height":600,"width":0},"pageId":"page:1","rect":)" + kRect + "}",
             ok(R"({"kind":"viewport","pageId":"page:1","rect":)" + kRect + R"(,"viewport":{"width":0,"height":600}})")},
        Case{"viewport_with_display", true, R"({"kind":"viewport","displayId":1})",
             corrupted(R"(["displayId"])", "Unexpected member displayId.")},
        Case{"viewport_width_top_level", true, R"({"kind":"viewport","width":1})",
             corrupted(R"(["width"])", "Unexpected member width.")},
        Case{"size_third_member", true, R"({"kind":"image","size":{"width":1,"height":1,"depth":1},"rect":)" + kRect + "}",
             corrupted(R"(["size","depth"])", "Unexpected member depth.")},
        Case{"image_without_resource", true, R"({"kind":"image","size":{"width":10,"height":5.5},"rect":)" + kRect + "}",
             ok(R"({"kind":"image","rect":)" + kRect + R"(,"size":{"width":10,"height":5.5}})")},
        Case{"image_resource_null", true, R"({"kind":"image","size":{"width":1,"height":1},"resourceId":null,"rect":)" + kRect + "}",
             R"({"ok":false,"kind":"valueNotFound","path":["resourceId"],"message":"Expected String value but found null instead."})"},
        Case{"image_resource_pattern", true, R"({"kind":"image","size":{"width":1,"height":1},"resourceId":"a.b"})",
             corrupted(R"(["resourceId"])", "resourceId must match ^[a-zA-Z0-9_-]+$.")},
        Case{"unavailable_with_rect", true, R"({"kind":"unavailable","rect":)" + kRect + "}",
             corrupted(R"(["rect"])", "Unexpected member rect.")},
        Case{"unknown_kind_named", true, R"({"kind":"window","x":1})", corrupted("[]", "Unknown geometry window.")},
        Case{"kind_missing", true, R"({"rect":{}})",
             R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"kind\"."})"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The values are built directly and not through a decoder, which would refuse a negative width.
// The encoder has to turn them into something the decoder accepts.
TEST(ProgressGeometry, SizesJsonCannotHoldAreWrittenAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN has no form in JSON. -5 could be written, but the decoder wants a size of at least 0, so
    // both become 0.
    const ComputerGeometryWire viewport{ComputerGeometryViewport{"p", ComputerRectWire{}, {-5, nan}}};
    const std::string text = ComputerWireCoding::encode(viewport);
    // This encoder sorts the members by name at each level, so height stands before width here,
    // unlike in the success lines above.
    EXPECT_EQ(text, R"({"kind":"viewport","pageId":"p","rect":{"height":0,"width":0,"x":0,"y":0},"viewport":{"height":0,"width":0}})");
    const auto back = json::decode<ComputerGeometryWire>(text);
    // std::get throws when the variant holds another alternative, so this also checks that the
    // kind came back as a viewport.
    EXPECT_EQ(std::get<ComputerGeometryViewport>(back.value).viewport.width, 0);
    EXPECT_EQ(std::get<ComputerGeometryViewport>(back.value).viewport.height, 0);

    // Width and height are mended separately: the infinite width becomes 0 and the 7 stays. The
    // absent resource id is left out of the text and not written as null.
    const ComputerGeometryWire image{ComputerGeometryImage{std::nullopt, ComputerRectWire{}, {inf, 7}}};
    EXPECT_EQ(ComputerWireCoding::encode(image), R"({"kind":"image","rect":{"height":0,"width":0,"x":0,"y":0},"size":{"height":7,"width":0}})");
}

TEST(ProgressBuilder, StampsTheTimeAndReadsBack) {
    // The two nullopt arguments are the observation reference and the label. Neither may appear in
    // the text below.
    auto p = ComputerProgressWire::make("task-1", "run-1", "op", kProgressAction, 3, 0, ComputerProgressPhase::locating,
                                        std::nullopt, time::Instant{1767225600123}, std::nullopt,
                                        ComputerGeometryWire{ComputerGeometryScreen{2, ComputerRectWire{0, 0, 10, 20}}});
    // Must stop the test on failure, because the lines below dereference p.
    ASSERT_TRUE(p.has_value());
    // 1767225600123 is in milliseconds; its last three digits give the .123 of the text.
    EXPECT_EQ(p->validUntil, "2026-01-01T00:00:00.123Z");
    const std::string text = ComputerWireCoding::encode(*p);
    EXPECT_EQ(text,
              R"({"actionId":")" + kProgressAction +
                  R"(","geometry":{"displayId":2,"kind":"screen","rect":{"height":20,"width":10,"x":0,"y":0}},"hostGeneration":3,)"
                  R"("operationId":"op","phase":"locating","runId":"run-1","seq":0,"taskId":"task-1","validUntil":"2026-01-01T00:00:00.123Z"})");
    // The text has its members sorted by name, and decoding still gives an equal value, so the
    // decoder does not depend on their order.
    EXPECT_EQ(json::decode<ComputerProgressWire>(text), *p);
}

TEST(ProgressBuilder, RefusesWhatItsDecoderRefuses) {
    // Only the task id, the generation and the rectangle vary. The refused calls below differ from
    // the accepted one in a single argument, so that argument must be the cause.
    const auto build = [](std::string task, std::int64_t generation, ComputerRectWire rect) {
        return ComputerProgressWire::make(std::move(task), "r", "o", kProgressAction, generation, 0, ComputerProgressPhase::done,
                                          std::nullopt, time::Instant{0}, ComputerStepKind::click,
                                          ComputerGeometryWire{ComputerGeometryScreen{0, rect}});
    };
    // The other three checks rest on this one: it shows that the fixed arguments are acceptable.
    EXPECT_TRUE(build("t", 1, {}).has_value());
    EXPECT_FALSE(build("t/1", 1, {}).has_value());
    EXPECT_FALSE(build("t", 0, {}).has_value());
    // An infinite coordinate makes the builder return nothing, whereas the encoder writes an
    // infinite image size as 0.
    EXPECT_FALSE(build("t", 1, ComputerRectWire{std::numeric_limits<double>::infinity(), 0, 1, 1}).has_value());
}

TEST(ProgressSupersedes, GenerationThenSequence) {
    // Sets just the two numbers that are compared and leaves the other members at their defaults.
    const auto at = [](std::int64_t generation, std::int64_t seq) {
        ComputerProgressWire p;
        p.hostGeneration = generation;
        p.seq = seq;
        return p;
    };
    // With no earlier report to compare against, a report supersedes.
    EXPECT_TRUE(at(1, 0).supersedes(std::nullopt));
    // A higher generation wins although its sequence starts again at 0 and the older one had
    // reached 900.
    EXPECT_TRUE(at(3, 0).supersedes(at(2, 900)));
    // The same generation and sequence do not supersede, so the comparison of sequences is strict.
    EXPECT_FALSE(at(2, 5).supersedes(at(2, 5)));
    EXPECT_TRUE(at(2, 6).supersedes(at(2, 5)));
    // The sequence counts only within one generation: 9 against 0 does not help a report from an
    // older one.
    EXPECT_FALSE(at(1, 9).supersedes(at(2, 0)));
}

}  // namespace
}  // namespace qel
