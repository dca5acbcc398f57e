// Locator builders and accessors; decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include "Computer/Wire/Locators.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

// Exercises locators built in code and read from JSON, and the accessors that tell their forms
// apart. The builders differ in strictness: the image point corrects its input, while the semantic
// form takes what it is given and leaves the refusal to the decoder.
TEST(ComputerImagePointWire, BuilderRaisesNegativeCoordinatesToZero) {
    const ComputerImagePointWire p("cap-1", -5, 7);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 7);
    // The raised value has to survive decoding as well, so a built point can be sent as it is.
    EXPECT_EQ(json::decode<ComputerImagePointWire>(json::encode(p)), p);
}

TEST(ComputerPointLocatorWire, TellsElementFromImagePoint) {
    const auto element = json::decode<ComputerPointLocatorWire>(R"({"ref":"e1"})");
    EXPECT_FALSE(element.isImagePoint());
    // Fatal, because the next line dereferences the result.
    ASSERT_TRUE(element.element());
    EXPECT_EQ(*element.element(), ComputerLocatorWire::ref("e1"));

    // The members arrive out of order, while the encoder writes its own fixed order: capture, x,
    // y.
    const auto point = json::decode<ComputerPointLocatorWire>(R"({"y":5,"capture":"c","x":0})");
    EXPECT_TRUE(point.isImagePoint());
    EXPECT_FALSE(point.element());
    EXPECT_EQ(json::encode(point), R"({"capture":"c","x":0,"y":5})");
}

TEST(ComputerLocatorWire, SemanticWritesOnlyPresentMembersInOrder) {
    ComputerLocatorWire::Semantic s;
    // Text is set before role, yet role is written first, so the order of assignment has no
    // influence.
    s.text = "Save";
    s.role = "button";
    const auto locator = ComputerLocatorWire::semantic(s);
    EXPECT_EQ(json::encode(locator), R"({"role":"button","text":"Save"})");
    // Both locators hold the word "button", but a role and a reference are different forms and
    // must not be equal.
    EXPECT_NE(locator, ComputerLocatorWire::ref("button"));
}

TEST(ComputerLocatorWire, EmptyDescriptionWritesWhatTheDecoderRefuses) {
    // The memberwise form checks nothing; the wire refuses it.
    const auto empty = ComputerLocatorWire::semantic({});
    EXPECT_EQ(json::encode(empty), "{}");
    EXPECT_EQ(json::decodeOutcome<ComputerLocatorWire>(json::encode(empty)),
              R"({"ok":false,"kind":"dataCorrupted","path":[],"message":"A locator needs a field."})");
}

}  // namespace
}  // namespace qel
