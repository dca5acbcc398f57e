// The disturbance builder; decoding texts are in the fixtures.

#include <gtest/gtest.h>

#include "Computer/Wire/RefusalReasons.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

TEST(ComputerDisturbanceWire, BuilderKeepsTheFirst200Scalars) {
    std::string detail;
    for (int i = 0; i < 250; ++i) detail += "\xE2\x82\xAC";  // three bytes, one scalar
    const ComputerDisturbanceWire d(ComputerDisturbanceWire::Kind::pointer, ComputerDisturbanceWire::Attribution::person,
                                    true, detail);
    ASSERT_TRUE(d.detail);
    // 200 signs of three bytes are 600 bytes. A cut at 200 bytes would keep 66 signs and split the
    // next one.
    EXPECT_EQ(*d.detail, detail.substr(0, 600));
    EXPECT_EQ(json::decode<ComputerDisturbanceWire>(json::encode(d)), d);
}

TEST(ComputerDisturbanceWire, WithoutDetailWritesThreeMembers) {
    const ComputerDisturbanceWire d(ComputerDisturbanceWire::Kind::keyFocus, ComputerDisturbanceWire::Attribution::agent,
                                    false);
    // An absent detail is left out and not written as null. The exact text also fixes the order of
    // the members.
    EXPECT_EQ(json::encode(d), R"({"kind":"keyFocus","attribution":"agent","repaired":false})");
}

}  // namespace
}  // namespace qel
