// Observations: the reading order and the frame rule of the decoder, the builders that cut to the
// decoder's bounds, and the refusal of an observe operation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Computer/Wire/Observations.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Its capturedAt is "x", which is no time at all. Cases built on it still succeed, because the
// decoder takes capturedAt as plain text and does not parse it.
const std::string kObservationRef = R"({"id":"obs-1","targetRefId":"t1","version":1,"capturedAt":"x"})";
// The 5 by 5 frame at scale 2 gives the 10 by 10 image. The decoding cases splice this in as text,
// and the builder tests decode it into a value.
const std::string kCapture =
    R"({"id":"cap-1","mime":"image/png","width":10,"height":10,"scale":2,"frame":{"x":0,"y":0,"width":5,"height":5},"capturedAt":""})";

// The text in more goes after the three required members, so it is empty or starts with a comma. A
// case that passes "elements" or "capabilities" here writes that member a second time. The decoder
// takes the later one: the 301 elements are refused although an empty list stands before them.
std::string observation(const std::string& more) {
    return R"({"ref":)" + kObservationRef + R"(,"elements":[],"capabilities":[])" + more + "}";
}

// The comma goes before an element when i is not 0, so a count of 0 gives "[]" and there is no
// trailing comma.
std::string elements(int count, const std::string& element) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) out += (i ? "," : "") + element;
    return out + "]";
}

// Both arguments are pasted in as they are. The path must already be a JSON array, and the message
// must hold no quotes that need escaping. The kind is fixed to dataCorrupted, so cases that expect
// keyNotFound, valueNotFound or typeMismatch spell out the whole line.
std::string failure(const std::string& path, const std::string& message) {
    return R"({"ok":false,"kind":"dataCorrupted","path":)" + path + R"(,"message":")" + message + R"("})";
}

TEST(ObservationWire, Decoding) {
    const std::string element = R"({"ref":"e1","role":"AXButton","enabled":true})";
    // The frame ends at x = -4, outside the 0 to 5 that kCapture covers. The case with a capture
    // still succeeds, so the rule asks that a capture is present and not that the frame lies
    // within it.
    const std::string framed = R"({"ref":"e1","role":"AXButton","enabled":true,"frame":{"x":-5,"y":0,"width":1,"height":1}})";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;  // a failure line, or empty for success
    };
    // Bounds are tried on both sides where a pair is given: 300 elements pass and 301 fail, 2048
    // scalars of url pass and 2049 fail. Several inputs hold two faults at once, and the expected
    // line then fixes which is found first. With a null url and an undeclared member, the
    // undeclared member is reported, so member names are checked before values are read.
    const Case cases[] = {
        {"301 elements", observation(R"(,"elements":)" + elements(301, element)),
         failure(R"(["elements"])", "elements must have 0 to 300 items.")},
        {"300 elements", observation(R"(,"elements":)" + elements(300, element)), ""},
        {"url of 2049 scalars", observation(R"(,"url":")" + std::string(2049, 'u') + "\""),
         failure(R"(["url"])", "url must have 0 to 2048 characters.")},
        {"url of 2048 scalars", observation(R"(,"url":")" + std::string(2048, 'u') + "\""), ""},
        {"null url", observation(R"(,"url":null)"),
         R"({"ok":false,"kind":"valueNotFound","path":["url"],"message":"Expected String value but found null instead."})"},
        {"title of 501", observation(R"(,"title":")" + std::string(501, 't') + "\""),
         failure(R"(["title"])", "title must have 0 to 500 characters.")},
        {"frame without capture", observation(R"(,"elements":[)" + framed + "]"),
         failure(R"(["elements"])", "Element frames need the observation's capture.")},
        {"frame with any capture", observation(R"(,"elements":[)" + framed + R"(],"capture":)" + kCapture), ""},
        {"capabilities repeat", observation(R"(,"capabilities":["read","read"])"),
         failure(R"(["capabilities"])", "capabilities must not repeat items.")},
        {"capabilities missing", R"({"ref":)" + kObservationRef + R"(,"elements":[]})",
         R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"capabilities\"."})"},
        {"problems repeat", observation(R"(,"problems":["treeEmpty","treeEmpty"])"),
         failure(R"(["problems"])", "problems must not repeat items.")},
        {"version 0", R"({"ref":{"id":"o","targetRefId":"t","version":0,"capturedAt":""},"elements":[],"capabilities":[]})",
         failure(R"(["ref","version"])", "version must be 1 to 9223372036854775807.")},
        {"empty role", observation(R"(,"elements":[{"ref":"e","role":"","enabled":false}])"),
         failure(R"(["elements",0,"role"])", "role must have 1 to 64 characters.")},
        {"empty base64", observation(R"(,"screenshot":{"mime":"image/png","base64":""})"),
         failure(R"(["screenshot","base64"])", "base64 must have 1 to 11184812 characters.")},
        {"other mime", observation(R"(,"screenshot":{"mime":"image/gif","base64":"AA=="})"),
         failure(R"(["screenshot","mime"])", "Cannot initialize ComputerImageMime from invalid String value image/gif")},
        {"surfaceRefId with a blank", observation(R"(,"surfaceRefId":"a b")"),
         failure(R"(["surfaceRefId"])", "surfaceRefId must match ^[A-Za-z0-9_.:-]+$.")},
        {"undeclared member first", observation(R"(,"url":null,"extra":1)"),
         failure(R"(["extra"])", "Unexpected member extra.")},
        // Reading order: url (3) before elements (5) before capabilities (8) before the frame rule.
        {"url before elements", observation(R"(,"url":1,"elements":5)"),
         R"({"ok":false,"kind":"typeMismatch","path":["url"],"message":"Expected to decode String but found a number instead."})"},
        {"elements before capabilities",
         R"({"ref":)" + kObservationRef + R"(,"capabilities":["read","read"],"elements":[)" + framed + R"(,{}]})",
         R"({"ok":false,"kind":"keyNotFound","path":["elements",1],"message":"No value associated with key \"ref\"."})"},
        {"capabilities before the frame rule", observation(R"(,"elements":[)" + framed + R"(],"capabilities":["read","read"])"),
         failure(R"(["capabilities"])", "capabilities must not repeat items.")},
        {"any text for times", R"({"ref":{"id":"o","targetRefId":"t","version":1,"capturedAt":""},"elements":[],"capabilities":[],"treeCapturedAt":""})",
         ""},
    };
    for (const auto& c : cases) {
        // The outcome is one line of text for success and failure alike, so a refused input can be
        // compared as a string and needs no exception handling here.
        const std::string got = json::decodeOutcome<ObservationWire>(c.input);
        if (c.expected.empty()) {
            // With position 0, rfind can match only at the start, which makes this a prefix test.
            // The rest of a success line is not compared.
            EXPECT_EQ(got.rfind(R"({"ok":true)", 0), 0u) << c.name << ": " << got;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

// Covers the longest accepted screenshot and the one that is a single character longer, as whole
// observations.
TEST(ObservationWire, ScreenshotAtItsBound) {
    std::string base64(static_cast<std::size_t>(ComputerWireLimits::maxScreenshotBase64), 'A');
    const std::string at = observation(R"(,"screenshot":{"mime":"image/jpeg","base64":")" + base64 + R"("})");
    const auto decoded = json::decode<ObservationWire>(at);
    // This has to be an ASSERT, since the next line dereferences the optional and must not run
    // when it is empty.
    ASSERT_TRUE(decoded.screenshot.has_value());
    // The number is written out and not taken from ComputerWireLimits, so changing that constant
    // makes this line fail.
    EXPECT_EQ(decoded.screenshot->base64.size(), 11184812u);
    // The text in "at" holds its own copy of the shorter string, so the observation is put
    // together again below. 11184813 characters is also no multiple of four, but the expected
    // refusal speaks of the length.
    base64.push_back('A');
    EXPECT_EQ(json::decodeOutcome<ObservationWire>(
                  observation(R"(,"screenshot":{"mime":"image/jpeg","base64":")" + base64 + R"("})")),
              failure(R"(["screenshot","base64"])", "base64 must have 1 to 11184812 characters."));
}

// make returns an optional that is dereferenced unchecked here, so these arguments must stay ones
// it accepts: ids within the pattern and a version of at least 1.
ObservationRefWire ref() { return *ObservationRefWire::make("obs-1", "t1", 1, time::Instant{0}); }

// Puts the arguments the tests vary first and gives the others defaults, so a test names just what
// it is about. The order differs from that of make, which takes thirteen arguments, several of
// them plain nullopt here.
ObservationWire build(std::vector<ObservationElementWire> elements, std::vector<ComputerEffect> capabilities = {},
                      std::optional<ComputerCaptureWire> capture = std::nullopt,
                      std::optional<ObservationWire::Screenshot> screenshot = std::nullopt,
                      std::optional<std::vector<ComputerObservationProblem>> problems = std::nullopt,
                      std::optional<std::vector<ComputerMenuItemWire>> menuItems = std::nullopt,
                      std::optional<std::string> url = std::nullopt) {
    // The surface reference is passed as absent. A malformed one makes the builder return nothing,
    // and this dereference relies on getting a value.
    return *ObservationWire::make(ref(), std::move(url), std::nullopt, std::move(elements), std::move(screenshot),
                                  std::move(capabilities), std::nullopt, std::nullopt, std::move(capture),
                                  std::nullopt, std::move(problems), std::nullopt, std::move(menuItems));
}

// What a builder makes must read back equal.
void expectReadsBack(const ObservationWire& built) {
    const std::string text = json::encode(built);
    // Decoding to an outcome line first means that a refusal shows its path and message in the
    // test output. The ASSERT leaves this helper only; the calling test goes on with its next
    // statement.
    const std::string outcome = json::decodeOutcome<ObservationWire>(text);
    ASSERT_EQ(outcome.rfind(R"({"ok":true)", 0), 0u) << outcome;
    EXPECT_EQ(json::decode<ObservationWire>(text), built);
}

// The ref is "e1" for each element made here, so a list built from it repeats that ref. Neither
// the builder nor the decoder objects to that.
ObservationElementWire element(std::string_view role = "AXButton",
                               std::optional<ComputerRectWire> frame = std::nullopt) {
    return *ObservationElementWire::make("e1", role, std::nullopt, std::nullopt, true, std::nullopt, frame);
}

TEST(ObservationWire, BuilderCutsToTheBounds) {
    using enum ComputerObservationProblem;
    // The elements and the menu items go in one over their bound of 300, and both read and
    // treeTruncated are given twice. The url has 2047 letters, an e and a combining accent, which
    // makes 2049 scalars against a bound of 2048.
    const auto built = build(std::vector<ObservationElementWire>(301, element()),
                             {ComputerEffect::read, ComputerEffect::click, ComputerEffect::read}, std::nullopt,
                             std::nullopt, std::vector{treeTruncated, treeEmpty, treeTruncated},
                             std::vector<ComputerMenuItemWire>(301, json::decode<ComputerMenuItemWire>(
                                                                        R"({"path":["File","Open"],"enabled":true})")),
                             std::string(2047, 'u') + "e\u0301");
    EXPECT_EQ(built.elements.size(), 300u);
    // The first of two equal items stays and the later one goes, with the order otherwise kept:
    // read, click, read becomes read, click. The decoder refuses lists that repeat items.
    EXPECT_EQ(built.capabilities, (std::vector{ComputerEffect::read, ComputerEffect::click}));
    EXPECT_EQ(built.problems, (std::vector{treeTruncated, treeEmpty}));
    EXPECT_EQ(built.menuItems->size(), 300u);
    // The cut falls inside what a reader sees as one letter, because the bound counts scalars and
    // not visible characters.
    EXPECT_EQ(*built.url, std::string(2047, 'u') + "e");  // the combining accent is the 2049th scalar
    expectReadsBack(built);

    // An empty list of problems stays a present, empty list. Comparing the optional with a vector
    // would fail if the builder turned it into an absent one.
    EXPECT_EQ(build({}, {}, std::nullopt, std::nullopt, std::vector<ComputerObservationProblem>{}).problems,
              std::vector<ComputerObservationProblem>{});
}

// Three outcomes are told apart: a frame is dropped without a report, a screenshot is dropped and
// reported as a problem, and a bad surface reference stops the whole observation from being built.
TEST(ObservationWire, BuilderDropsWhatCannotBeMended) {
    // Frames without a capture have nothing to be placed in.
    const ComputerRectWire frame{1, 2, 3, 4};
    // The decoder refuses element frames when the observation has no capture, so a frame left in
    // here would make the read back below fail.
    const auto noCapture = build({element("AXButton", frame)});
    EXPECT_FALSE(noCapture.elements[0].frame.has_value());
    expectReadsBack(noCapture);

    const auto capture = json::decode<ComputerCaptureWire>(kCapture);
    const auto withCapture = build({element("AXButton", frame)}, {}, capture);
    // The frame reaches down to y = 2 + 4 = 6 while the capture ends at 5. It comes through
    // unchanged, so the builder does not clip frames to the capture.
    EXPECT_EQ(withCapture.elements[0].frame, frame);
    expectReadsBack(withCapture);

    // A screenshot the decoder would refuse is left out and reported.
    const auto empty = build({}, {}, std::nullopt, ObservationWire::Screenshot{ComputerImageMime::png, ""},
                             std::vector{ComputerObservationProblem::treeEmpty});
    EXPECT_FALSE(empty.screenshot.has_value());
    // The builder adds its own problem after those the caller gave.
    EXPECT_EQ(empty.problems, (std::vector{ComputerObservationProblem::treeEmpty,
                                           ComputerObservationProblem::screenshotUnavailable}));
    expectReadsBack(empty);
    const auto tooLong =
        build({}, {}, std::nullopt,
              ObservationWire::Screenshot{ComputerImageMime::png,
                                          std::string(static_cast<std::size_t>(ComputerWireLimits::maxScreenshotBase64) + 1, 'A')});
    EXPECT_FALSE(tooLong.screenshot.has_value());
    // No list of problems was passed in, so the builder has to create one to hold its report.
    EXPECT_EQ(tooLong.problems, std::vector{ComputerObservationProblem::screenshotUnavailable});

    // A surface that is no reference cannot be mended: nothing is built.
    EXPECT_EQ(ObservationWire::make(ref(), std::nullopt, std::nullopt, {}, std::nullopt, {}, "a surface", std::nullopt,
                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt),
              std::nullopt);
}

TEST(ObservationWire, WithoutScreenshot) {
    const auto capture = json::decode<ComputerCaptureWire>(kCapture);
    // The capture is passed so that the element's frame survives the builder and the comparison of
    // elements below covers a frame too.
    const auto full = build({element("AXButton", ComputerRectWire{1, 2, 3, 4})}, {ComputerEffect::read}, capture,
                            ObservationWire::Screenshot{ComputerImageMime::png, "AAAA"});
    // The result is a separate value. The original keeps its screenshot, which the end of this
    // test puts back.
    const auto bare = full.withoutScreenshot();
    EXPECT_FALSE(bare.screenshot.has_value());
    // The capture has to stay when the screenshot goes, since the elements still carry frames and
    // the decoder refuses frames without a capture.
    EXPECT_EQ(bare.capture, full.capture);
    EXPECT_EQ(bare.elements, full.elements);
    const std::string text = json::encode(bare);
    // The closing quote belongs to the search, so a longer word that starts with "screenshot" does
    // not match.
    EXPECT_EQ(text.find("\"screenshot\""), std::string::npos);
    auto again = bare;
    again.screenshot = full.screenshot;
    // Putting the one removed member back must give the original again. This shows that nothing
    // else changed, without naming the other members.
    EXPECT_EQ(again, full);
}

TEST(ObservationElementWire, Builder) {
    // An empty role is replaced, because the decoder wants 1 to 64 characters. Three blanks are
    // within that range and are kept, so the builder does not trim. 65 characters are cut to 64.
    const struct {
        std::string role;
        std::string expected;
    } cases[] = {
        {"", "AXUnknown"},
        {"   ", "   "},
        {std::string(65, 'r'), std::string(64, 'r')},
    };
    for (const auto& c : cases) EXPECT_EQ(element(c.role).role, c.expected);
    // Name and value are both cut to 200, from one character over the bound and from far beyond
    // it.
    const auto long_ = ObservationElementWire::make("e", "AXText", std::string(201, 'n'), std::string(300, 'v'),
                                                    false, true, std::nullopt);
    EXPECT_EQ(long_->name->size(), 200u);
    EXPECT_EQ(long_->value->size(), 200u);
    // A ref with a blank is not repaired or cut as the texts are; the builder returns nothing.
    EXPECT_EQ(ObservationElementWire::make("a b", "AXText", std::nullopt, std::nullopt, false, std::nullopt,
                                           std::nullopt),
              std::nullopt);
}

TEST(ObservationRefWire, Builder) {
    // The instant counts milliseconds since 1970, so the last three digits, 123, become the
    // fraction of the second in capturedAt.
    const auto built = ObservationRefWire::make("o", "t", 0, time::Instant{1'700'000'000'123});
    EXPECT_EQ(built->capturedAt, "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(built->version, 1);  // the decoder refuses 0
    // A version the decoder accepts passes through unchanged; just the 0 above was raised.
    EXPECT_EQ(ObservationRefWire::make("o", "t", 9, time::Instant{0})->version, 9);
    EXPECT_EQ(ObservationRefWire::make("o", "", 9, time::Instant{0}), std::nullopt);
    // The slash is outside the characters a reference may have, and like the empty target above it
    // leads to no value.
    EXPECT_EQ(ObservationRefWire::make("o/1", "t", 9, time::Instant{0}), std::nullopt);
}

TEST(ObserveOperationWire, Refusal) {
    // The second row breaks both rules, as it wants recognized text with neither tree nor
    // screenshot. It expects the first text, so the check for tree or screenshot has to run before
    // the one for recognized text.
    const struct {
        bool tree, screenshot, text;
        std::optional<std::string> refusal;
    } cases[] = {
        {false, false, false, "An observation needs the tree or a screenshot."},
        {false, false, true, "An observation needs the tree or a screenshot."},
        {true, false, true, "Recognized text needs a screenshot."},
        {false, true, true, std::nullopt},
        {true, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        ObserveOperationWire op;
        // The three flags are assigned by position and have the same type, so a changed order of
        // members in include would still compile and test the wrong combination.
        op.include = {c.tree, c.screenshot, c.text};
        // A failing row prints its flags as three digits: 101 is tree and text without a
        // screenshot.
        EXPECT_EQ(op.refusal(), c.refusal) << c.tree << c.screenshot << c.text;
    }
}

}  // namespace
}  // namespace qel
