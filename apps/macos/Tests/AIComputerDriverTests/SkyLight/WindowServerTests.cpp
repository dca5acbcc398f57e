/*
 * Checks how window list entries are parsed and how window server queries answer. The parsing test
 * feeds hand-built dictionaries to parseEntry, while the query test asks a simulated desktop
 * described in JSON. In both, an empty optional stands for no usable answer, which is kept apart
 * from an answer that is merely empty or zero.
 */
#include <gtest/gtest.h>

#include "Support/SimFixture.h"

namespace qel {
namespace {

using driver::PlatformObject;
using driver::WindowList::parseEntry;

PlatformObject entry(PlatformObject::Dictionary members) {
    PlatformObject object;
    object.value = std::move(members);
    return object;
}

// Four different values, so that a swapped origin or size would show in the comparison with
// Rect(1, 2, 30, 40).
auto bounds() {
    return PlatformObject::dictionary({{"X", PlatformObject::real(1)},
                                       {"Y", PlatformObject::real(2)},
                                       {"Width", PlatformObject::real(30)},
                                       {"Height", PlatformObject::real(40)}});
}

TEST(WindowList, EntriesNeedNumberOwnerAndBoundsOnly) {
    const auto full = parseEntry(entry({{"kCGWindowNumber", PlatformObject::integer(7)},
                                        {"kCGWindowOwnerPID", PlatformObject::integer(10)},
                                        {"kCGWindowBounds", bounds()},
                                        {"kCGWindowIsOnscreen", PlatformObject::boolean(true)},
                                        {"kCGWindowLayer", PlatformObject::integer(3)}}));
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->windowId, 7u);
    EXPECT_TRUE(full->isOnScreen);
    EXPECT_EQ(full->layer, 3);
    EXPECT_TRUE(full->bounds.equalTo(geometry::Rect(1, 2, 30, 40)));

    // Without the on-screen flag and the layer the entry still parses, falling back to false and
    // 0.
    const auto bare = parseEntry(entry({{"kCGWindowNumber", PlatformObject::integer(7)},
                                        {"kCGWindowOwnerPID", PlatformObject::integer(10)},
                                        {"kCGWindowBounds", bounds()}}));
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->isOnScreen);
    EXPECT_EQ(bare->layer, 0);

    // Each of these spoils one required member: bounds left out, a window number given as text,
    // which is not converted, and a negative number.
    EXPECT_FALSE(parseEntry(
        entry({{"kCGWindowNumber", PlatformObject::integer(7)}, {"kCGWindowOwnerPID", PlatformObject::integer(10)}})));
    EXPECT_FALSE(parseEntry(entry({{"kCGWindowNumber", PlatformObject::text("7")},
                                   {"kCGWindowOwnerPID", PlatformObject::integer(10)},
                                   {"kCGWindowBounds", bounds()}})));
    EXPECT_FALSE(parseEntry(entry({{"kCGWindowNumber", PlatformObject::integer(-1)},
                                   {"kCGWindowOwnerPID", PlatformObject::integer(10)},
                                   {"kCGWindowBounds", bounds()}})));
}

TEST(WindowServerQueries, AnswerFromTheWindowServer) {
    test::SimFixture sim(R"({"frontPid":10,"shownSpaces":[1,5],
      "processes":[{"pid":10},{"pid":20}],
      "windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":10,"height":10},"spaces":[]},
                 {"id":2,"owner":20,"bounds":{"x":0,"y":0,"width":10,"height":10},"spaces":[5,6]}]})");
    auto& env = sim.engine->env;
    using namespace driver::WindowServerQueries;
    // Window 1 exists but is on no space, so the answer is an empty list; window 3 does not exist,
    // so there is no answer at all.
    EXPECT_EQ(spaces(env, 1), std::optional<std::vector<std::uint64_t>>(std::vector<std::uint64_t>{}));
    EXPECT_EQ(spaces(env, 2), (std::optional<std::vector<std::uint64_t>>({5, 6})));
    EXPECT_FALSE(spaces(env, 3).has_value());
    EXPECT_EQ(shownSpaces(env), (std::optional<std::set<std::uint64_t>>({1, 5})));
    EXPECT_EQ(frontProcessPID(env), std::optional<std::int32_t>(10));
    // The JSON names a front process but no key focus, and the query does not fall back to pid 10.
    EXPECT_FALSE(keyFocusProcessPID(env).has_value());
    EXPECT_FALSE(pidOf(env, driver::ProcessSerialNumber{}).has_value());
    // A round trip: the serial number found for window 2 and its owner 20 must lead back to pid
    // 20. The assertion stops the test before an empty optional is dereferenced.
    auto psn = processSerialNumber(env, 2, 20);
    ASSERT_TRUE(psn.has_value());
    EXPECT_EQ(pidOf(env, *psn), std::optional<std::int32_t>(20));
    EXPECT_TRUE(driver::WindowList::windowMatches(env, 2, 20));
    // The window exists, but its owner is 20, so the id alone is not enough for a match.
    EXPECT_FALSE(driver::WindowList::windowMatches(env, 2, 10));
}

}  // namespace
}  // namespace qel
