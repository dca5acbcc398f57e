/*
 * Checks how a locator is matched against the elements of an observation, and which error follows
 * when that does not give exactly one. A ref locator compares refs exactly, while a semantic one
 * compares role and name after normalising the text. The outcome is one of three alternatives, and
 * failure() turns the two unsuccessful ones into an error code with a message.
 */
#include "Computer/Browser/LocatorResolution.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

ObservationElementWire el(std::string ref, std::string role, std::optional<std::string> name = std::nullopt) {
    return ObservationElementWire{std::move(ref), std::move(role), std::move(name), std::nullopt, true, std::nullopt, std::nullopt};
}

ComputerLocatorWire semantic(std::optional<std::string> role, std::optional<std::string> name,
                             std::optional<std::string> label = std::nullopt,
                             std::optional<std::string> placeholder = std::nullopt,
                             std::optional<std::string> text = std::nullopt) {
    return ComputerLocatorWire::semantic({role, name, label, placeholder, text});
}

TEST(LocatorResolution, Resolves) {
    using Found = LocatorResolution::Found;
    using Ambiguous = LocatorResolution::Ambiguous;
    using NotFound = LocatorResolution::NotFound;
    // Built to collide: e2 occurs twice, one name is blank, one is absent, and "Button" differs
    // from "button" only in case.
    const std::vector<ObservationElementWire> elements{
        el("e1", "button", "Save Draft"),
        el("e2", "button", "  "),
        el("e3", "textbox", "caf\u00E9"),
        el("e4", "Button"),
        el("e2", "link", "other"),
    };
    struct Case {
        const char* name;
        ComputerLocatorWire locator;
        std::vector<ObservationElementWire> elements;
        LocatorResolution expected;
    };
    // Every given field must match, and label, placeholder and text are all held against the
    // element's name. "BUTTON" alone finds e1, the first e2 and e4, hence 3. The "e" followed by
    // U+0301 equals the single character U+00E9, so "Cafe" with the accent finds e3. A blank name
    // in the locator finds nothing, even though the first e2 has a blank name.
    const Case cases[] = {
        {"a ref names the first of equal refs", ComputerLocatorWire::ref("e2"), elements, {Found{"e2"}}},
        {"refs are case-sensitive", ComputerLocatorWire::ref("E1"), elements, {NotFound{}}},
        {"white space and case in a name", semantic({}, "  Save   DRAFT "), elements, {Found{"e1"}}},
        {"name and label must agree", semantic({}, "Save Draft", "Other"), elements, {NotFound{}}},
        {"label, placeholder and text compare with the name", semantic({}, {}, {}, "save draft", "SAVE draft"), elements,
         {Found{"e1"}}},
        {"a role alone matches names absent too", semantic("BUTTON", {}), elements, {Ambiguous{3}}},
        {"a name never matches a blank name", semantic("button", " "), elements, {NotFound{}}},
        {"canonical equivalence", semantic({}, "Cafe\u0301"), elements, {Found{"e3"}}},
        {"no elements", semantic("button", {}), {}, {NotFound{}}},
        {"a locator without fields matches all", semantic({}, {}), elements, {Ambiguous{5}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocatorResolution::resolve(c.locator, c.elements), c.expected) << c.name;
    }
}

TEST(LocatorResolution, Failures) {
    // A found element has no failure, so callers can use the empty result as the sign of success.
    EXPECT_FALSE(LocatorResolution{LocatorResolution::Found{"e1"}}.failure());
    const auto ambiguous = LocatorResolution{LocatorResolution::Ambiguous{3}}.failure();
    ASSERT_TRUE(ambiguous);
    EXPECT_EQ(ambiguous->code, ComputerErrorCode::ambiguous);
    EXPECT_EQ(ambiguous->message, "3 elements of the observation match the locator; make it more specific.");
    EXPECT_FALSE(ambiguous->reason);
    const auto missing = LocatorResolution{LocatorResolution::NotFound{}}.failure();
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, ComputerErrorCode::notFound);
    EXPECT_EQ(missing->message, "No element of the observation matches the locator.");
}

}  // namespace
}  // namespace qel
