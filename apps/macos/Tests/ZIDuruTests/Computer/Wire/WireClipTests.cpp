// What builders keep of a caller's text: the first scalars, never a broken scalar.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Computer/Wire/ComputerWireLimits.h"
#include "Computer/Wire/WireClip.h"

namespace qel {
namespace {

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

}  // namespace
}  // namespace qel
