/*
 * Checks how a driver snapshot, a flat list of elements linked by parent index, becomes an
 * observation and how its elements are found again. The constructor picks a root, keeps its
 * subtree and drops elements with nothing to offer; refs, locators and wire output then work on
 * what is left. Refs carry the observation's id and tokens the snapshot's id. Secret fields are
 * treated specially in each of the places that expose text: locators, wire values and collected
 * texts.
 */
#include "Computer/Native/NativeObservation.h"

#include <gtest/gtest.h>

#include "Computer/Native/NativeTestElements.h"

namespace qel {
namespace {

using native_test::El;
using native_test::snapshot;
using FailureKind = NativeObservation::LookupFailure::Kind;

// Keeps the observation's order, so comparisons check the order as well as the selection.
std::vector<std::int64_t> indexes(const NativeObservation& o) {
    std::vector<std::int64_t> out;
    for (const auto& e : o.elements) out.push_back(e.index);
    return out;
}

ComputerLocatorWire semantic(std::optional<std::string> role, std::optional<std::string> name,
                             std::optional<std::string> label, std::optional<std::string> placeholder,
                             std::optional<std::string> text) {
    return ComputerLocatorWire::semantic({role, name, label, placeholder, text});
}

TEST(NativeObservation, WindowRootKeepsItsSubtreeOnly) {
    // The arguments of El are the index, the parent's index and the role. Element 1 has no label,
    // value or action and is left out, but its children must survive, so filtering cannot cut off
    // a whole branch. Element 6 goes with its parent, which is not under the chosen window.
    const auto s = snapshot("w82s3", {
        El(0, std::nullopt, "AXWindow").label("Doc"),
        El(1, 0, "AXGroup"),                            // kept for its children, not output
        El(2, 1, "AXButton").actions({"Press"}),
        El(3, 1, "AXStaticText").value("hello"),
        El(4, 1, "AXTextField"),                        // a text input without anything else
        El(5, std::nullopt, "AXWindow").label("Sheet"),  // another top-level window
        El(6, 5, "AXButton").actions({"Press"}),
    });
    const NativeObservation o("obs-3", s, NativeObservation::Root::window());
    EXPECT_EQ(o.snapshotId, "w82s3");
    EXPECT_EQ(indexes(o), (std::vector<std::int64_t>{0, 2, 3, 4}));
    // No window root at all: nothing.
    EXPECT_TRUE(NativeObservation("o", snapshot("s", {El(0, std::nullopt, "AXGroup")}), NativeObservation::Root::window())
                    .elements.empty());
}

TEST(NativeObservation, KeepsAtMost300Elements) {
    // The window counts towards the limit although it has neither label nor action: elements 0 to
    // 299 make 300, so the last index is 299.
    std::vector<DriverElement> elements{El(0, std::nullopt, "AXWindow")};
    for (std::int64_t i = 1; i <= 400; ++i) elements.push_back(El(i, 0, "AXButton").actions({"Press"}));
    const NativeObservation o("o", snapshot("s", elements), NativeObservation::Root::window());
    ASSERT_EQ(o.elements.size(), 300u);
    EXPECT_EQ(o.elements.back().index, 299);
}

TEST(NativeObservation, ElementRootFrameWithinTwoPoints) {
    const auto s = snapshot("s", {
        El(0, std::nullopt, "AXWindow"),
        El(1, 0, "AXScrollArea").frame(10, 20, 300, 400),
        El(2, 1, "AXButton").actions({"Press"}),
    });
    const auto keeps = [&](geometry::Rect frame) {
        return indexes(NativeObservation("o", s, NativeObservation::Root::element("AXScrollArea", frame)));
    };
    // Origin and size may each be off by 2 points, inclusive. Here x differs by 1.5, which is
    // allowed, but the height differs by 2.5, so no root is found and the result is empty. Without
    // a frame, the role alone picks the root.
    EXPECT_TRUE(keeps(geometry::Rect(11.5, 20, 300, 402.5)).empty());
    EXPECT_EQ(keeps(geometry::Rect(12, 22, 302, 402)), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(keeps(geometry::Rect(8, 18, 298, 398)), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(indexes(NativeObservation("o", s, NativeObservation::Root::element("AXScrollArea", std::nullopt))),
              (std::vector<std::int64_t>{1, 2}));
}

TEST(NativeObservation, RefsResolveToTheirElements) {
    const NativeObservation o("obs-3", snapshot("w82s3", {El(0, std::nullopt, "AXWindow"), El(12, 0, "AXButton").label("OK")}),
                              NativeObservation::Root::window());
    // Position 1, not 12: an element's index comes from the driver and is not its place in the
    // list.
    const DriverElement twelve = o.elements[1];
    EXPECT_EQ(o.ref(twelve), "obs-3.e12");
    EXPECT_EQ(o.token(twelve), "w82s3.e12");
    struct Case {
        std::string ref;
        std::optional<FailureKind> failure;  // none: resolves to element 12
    };
    // What follows ".e" must be a whole 64-bit number; a plus sign and leading zeros are accepted.
    // Text that does not parse, or another observation's id, is stale. A number that parses but
    // belongs to no element is notFound, which is why -12 differs from +-12.
    const Case cases[] = {
        {"obs-3.e12", std::nullopt},
        {"obs-3.e+12", std::nullopt},
        {"obs-3.e012", std::nullopt},
        {"obs-2.e12", FailureKind::stale},
        {"obs-3.e", FailureKind::stale},
        {"obs-3.ex", FailureKind::stale},
        {"obs-3.e12x", FailureKind::stale},
        {"obs-3.e+-12", FailureKind::stale},
        {"obs-3.e 12", FailureKind::stale},
        {"obs-3.e99999999999999999999", FailureKind::stale},  // beyond 64 bits
        {"obs-3.e999", FailureKind::notFound},
        {"obs-3.e-12", FailureKind::notFound},
    };
    for (const Case& c : cases) {
        const auto result = o.resolve(ComputerLocatorWire::ref(c.ref));
        if (!c.failure) {
            ASSERT_TRUE(std::holds_alternative<DriverElement>(result)) << c.ref;
            EXPECT_EQ(std::get<DriverElement>(result).index, 12) << c.ref;
        } else {
            ASSERT_TRUE(std::holds_alternative<NativeObservation::LookupFailure>(result)) << c.ref;
            EXPECT_EQ(std::get<NativeObservation::LookupFailure>(result).kind, *c.failure) << c.ref;
        }
    }
}

TEST(NativeObservation, SemanticLocators) {
    const NativeObservation o("o", snapshot("s", {
        El(0, std::nullopt, "AXWindow"),
        El(1, 0, "AXButton").label("Save").actions({"Press"}),
        El(2, 0, "AXBUTTON").label("  save as").actions({"Press"}),
        El(3, 0, "AXSecureTextField").label("Password").value("Save123"),
        El(4, 0, "AXTextField").value("draft"),
    }), NativeObservation::Root::window());
    struct Case {
        const char* name;
        ComputerLocatorWire locator;
        std::variant<std::int64_t, NativeObservation::LookupFailure> expected;
    };
    // Fields that are given must all hold. Roles match in any case once a leading capital AX is
    // removed, so "Button" finds elements 1 and 2. A name is compared with the whole label after
    // trimming: "Save " finds "Save" but not "  save as". Text is searched in labels and values;
    // "ave" also occurs in the password value "Save123", and the expected count of 2 instead of 3
    // shows that this field is skipped. A name is not looked up in values, so "draft" finds
    // nothing there.
    const Case cases[] = {
        {"role without AX in any case", semantic("Button", {}, {}, {}, {}), NativeObservation::LookupFailure{FailureKind::ambiguous, 2}},
        {"only a leading AX is removed", semantic("axbutton", {}, {}, {}, {}), NativeObservation::LookupFailure{FailureKind::notFound, 0}},
        {"name trimmed, any case", semantic({}, "Save ", {}, {}, {}), std::int64_t{1}},
        {"label and name must both hold", semantic({}, "Save", "save as", {}, {}), NativeObservation::LookupFailure{FailureKind::notFound, 0}},
        {"text is a case-sensitive substring", semantic({}, {}, {}, {}, "ave"), NativeObservation::LookupFailure{FailureKind::ambiguous, 2}},
        {"text in capitals", semantic({}, {}, {}, {}, "AVE"), NativeObservation::LookupFailure{FailureKind::notFound, 0}},
        {"text never matches a secret field", semantic({}, {}, {}, {}, "123"), NativeObservation::LookupFailure{FailureKind::notFound, 0}},
        {"text in a value", semantic({}, {}, {}, {}, "raf"), std::int64_t{4}},
        {"a placeholder never matches", semantic({}, {}, {}, "draft", {}), NativeObservation::LookupFailure{FailureKind::notFound, 0}},
        {"no label fails a name", semantic("AXTextField", "draft", {}, {}, {}), NativeObservation::LookupFailure{FailureKind::notFound, 0}},
    };
    for (const Case& c : cases) {
        const auto result = o.resolve(c.locator);
        // An expected index means a unique match. Otherwise the failure is compared as a whole,
        // including its count.
        if (const auto* index = std::get_if<std::int64_t>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<DriverElement>(result)) << c.name;
            EXPECT_EQ(std::get<DriverElement>(result).index, *index) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<NativeObservation::LookupFailure>(result)) << c.name;
            EXPECT_EQ(std::get<NativeObservation::LookupFailure>(result),
                      std::get<NativeObservation::LookupFailure>(c.expected))
                << c.name;
        }
    }
    EXPECT_EQ(NativeObservation::LookupFailure({FailureKind::ambiguous, 2}).message(),
              "2 elements match the locator; name the element more precisely or use its ref.");
    EXPECT_EQ(NativeObservation::LookupFailure({FailureKind::ambiguous, 2}).code(), ComputerErrorCode::ambiguous);
    EXPECT_EQ(NativeObservation::LookupFailure({FailureKind::stale, 0}).code(), ComputerErrorCode::staleObservation);
}

TEST(NativeObservation, WireElementsMaskSecretsAndPlaceFrames) {
    // Element 1 is secret by its role and element 2 by its subrole, so either one must be enough.
    const NativeObservation o("obs", snapshot("s", {
        El(0, std::nullopt, "AXWindow").frame(100, 200, 400, 300),
        El(1, 0, "AXSecureTextField").value("hunter2").frame(110, 210, 50, 20),
        El(2, 0, "AXTextField").subrole("AXSecureTextField").label("PIN"),
        El(3, 0, "").label(std::string(250, 'x')).value("v").enabled(false).focused(true).frame(0, 0, 50, 50),
    }), NativeObservation::Root::window());
    // 800 × 600 pixels for a 400 × 300 window give scale 2. Element 1 lies 10 points into the
    // window each way, so its frame becomes (20, 20) with size 100 × 40.
    const NativeCapture capture("cap", std::nullopt, 501, 82, geometry::Rect(100, 200, 400, 300), std::nullopt,
                                ComputerImageMime::png, 800, 600, time::Instant{0}, std::nullopt);
    const auto wire = o.wireElements(&capture);
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[1].ref, "obs.e1");
    // The mask is four bullets for a value of seven characters, so its length does not give away
    // the length of the secret.
    EXPECT_EQ(wire[1].value, std::optional<std::string>("\u2022\u2022\u2022\u2022"));
    ASSERT_TRUE(wire[1].frame);
    EXPECT_EQ(wire[1].frame->x, 20);
    EXPECT_EQ(wire[1].frame->y, 20);
    EXPECT_EQ(wire[1].frame->width, 100);
    EXPECT_EQ(wire[1].frame->height, 40);
    EXPECT_TRUE(wire[1].enabled);
    EXPECT_EQ(wire[2].value, std::nullopt);  // secret by subrole, no value
    EXPECT_EQ(wire[3].role, "AXUnknown");
    // The label of 250 characters is cut to 200.
    EXPECT_EQ(wire[3].name->size(), 200u);
    EXPECT_FALSE(wire[3].enabled);
    EXPECT_EQ(wire[3].focused, std::optional<bool>(true));
    EXPECT_FALSE(wire[3].frame);  // wholly outside the window image
    // Frames are expressed in image pixels, so without a capture there is none, even for an
    // element that has a frame.
    EXPECT_FALSE(o.wireElements(nullptr)[1].frame);
}

TEST(NativeObservation, CounterpartValuesAndTexts) {
    const DriverElement field = El(4, 0, "AXTextField").label("Name").value("a");
    const DriverElement button = El(5, 0, "AXButton").label("OK");
    // A counterpart needs the same index. For the button the label must agree too, and the first
    // element 5, "Cancel", settles the answer.
    const auto newer = snapshot("s2", {
        El(4, 0, "AXTextField").label("Renamed"),
        El(5, 0, "AXButton").label("Cancel"),
        El(5, 0, "AXButton").label("OK"),  // a later element with the same index is not considered
    });
    EXPECT_TRUE(NativeObservation::counterpart(field, newer));  // text inputs match by role alone
    EXPECT_FALSE(NativeObservation::counterpart(button, newer));
    EXPECT_FALSE(NativeObservation::counterpart(El(9, 0, "AXButton"), newer));

    // Line endings at the end are ignored on both sides, including the Unicode ones. A trailing
    // space still counts, and a missing value does not equal an empty one.
    EXPECT_TRUE(NativeObservation::valueMatches("hello\n", "hello"));
    EXPECT_TRUE(NativeObservation::valueMatches("hello\r\n\u2029", "hello\u0085"));
    EXPECT_FALSE(NativeObservation::valueMatches("hello ", "hello"));
    EXPECT_FALSE(NativeObservation::valueMatches(std::nullopt, ""));

    // Each element gives its label, then its value. The secret field gives neither, so even its
    // label "P" is absent.
    EXPECT_EQ(NativeObservation::texts({field, El(6, 0, "AXSecureTextField").label("P").value("s"), button}),
              (std::vector<std::string>{"Name", "a", "OK"}));
}

}  // namespace
}  // namespace qel
