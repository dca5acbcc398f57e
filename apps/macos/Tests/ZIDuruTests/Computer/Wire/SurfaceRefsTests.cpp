// The surface builder clips what it can and refuses what its decoder would refuse; decoding texts are
// in the fixtures.

#include <gtest/gtest.h>

#include "Computer/Wire/SurfaceRefs.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using Kind = SurfaceRefWire::Kind;
using Basis = SurfaceRefWire::Basis;

// Checks which values SurfaceRefWire::make repairs, which it refuses by returning no value, and
// what the encoded result looks like. The tests go through this helper, which fixes the target,
// kind, basis and modal flag so that a case names only the values it varies.
std::optional<SurfaceRefWire> build(std::optional<std::string> title, std::int64_t pid, std::string processStart,
                                    std::optional<std::int64_t> windowId, std::int64_t generation,
                                    std::string id = "s1", std::optional<std::string> parentId = std::nullopt) {
    return SurfaceRefWire::make(std::move(id), "t1", std::move(parentId), Kind::sheet, std::move(title), pid,
                                processStart, windowId, generation, Basis::attachedSheet, true);
}

TEST(SurfaceRefWire, BuilderClipsTitleAndProcessStartAndRaisesGeneration) {
    std::string title;
    // Each pass adds one two-byte character, giving 201 characters in 402 bytes. The expected 400
    // bytes are 200 whole characters, so the limit counts characters, not bytes.
    for (int i = 0; i < 201; ++i) title += "\xC3\xA9";
    const auto s = build(title, 42, std::string(70, '7'), 0, -3);
    // Stops the test here if nothing was built, since the lines below read through the optional.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, title.substr(0, 400));
    EXPECT_EQ(s->processStart, std::string(64, '7'));
    EXPECT_EQ(s->generation, 1);
    EXPECT_EQ(s->windowId, 0);
    // A clipped reference must also pass the decoder's own rules and come back equal.
    EXPECT_EQ(json::decode<SurfaceRefWire>(json::encode(*s)), *s);
    EXPECT_EQ(build(std::nullopt, 1, "p", std::nullopt, 0)->generation, 1);
    // An empty title stays an empty title and does not become an absent one.
    EXPECT_EQ(build("", 1, "p", std::nullopt, 5)->title, "");
}

TEST(SurfaceRefWire, BuilderRefusesWhatCannotBeClipped) {
    EXPECT_FALSE(build(std::nullopt, 1, "", std::nullopt, 1));   // empty process start
    EXPECT_FALSE(build(std::nullopt, 0, "p", std::nullopt, 1));  // pid below 1
    EXPECT_FALSE(build(std::nullopt, 1, "p", -1, 1));            // window number below 0
    EXPECT_FALSE(build(std::nullopt, 1, "p", std::nullopt, 1, "a b"));
    // An empty parent id is refused, although leaving the parent out is accepted.
    EXPECT_FALSE(build(std::nullopt, 1, "p", std::nullopt, 1, "s1", ""));
    EXPECT_TRUE(build(std::nullopt, 1, "p", std::nullopt, 1, "s:1.a", "s0"));
}

TEST(SurfaceRefWire, WritesAbsentMembersNowhere) {
    const auto s = build(std::nullopt, 7, "2024", std::nullopt, 2);
    ASSERT_TRUE(s);
    // Title, window and parent are missing altogether rather than written as null.
    EXPECT_EQ(json::encode(*s),
              R"({"id":"s1","targetRefId":"t1","kind":"sheet","pid":7,"processStart":"2024","generation":2,)"
              R"("basis":"attachedSheet","modal":true})");
}

}  // namespace
}  // namespace qel
