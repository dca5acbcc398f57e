/*
 * Checks that parseGeneration accepts one optional sign and decimal digits filling the whole text,
 * and gives 1 for anything else, unset included.
 */
#include <gtest/gtest.h>

#include "Server/DriverServer.h"

namespace qel {
namespace {

struct GenerationCase {
    const char* value;  // nullptr: unset
    std::int64_t expected;
};

TEST(DriverGeneration, ReadsASignedDecimalAndFallsBackToOne) {
    // 9223372036854775808 is one past INT64_MAX, so it falls back to 1; with a minus sign it is
    // exactly INT64_MIN and must parse.
    const GenerationCase cases[] = {
        {nullptr, 1}, {"", 1},
        {" 5", 1},    {"5a", 1},
        {"0x10", 1},  {"9223372036854775808", 1},
        {"+", 1},     {"-", 1},
        {"+-1", 1},   {"+7", 7},
        {"-3", -3},   {"0", 0},
        {"42", 42},   {"-9223372036854775808", INT64_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(driver::parseGeneration(c.value), c.expected) << (c.value ? c.value : "(unset)");
    }
}

}  // namespace
}  // namespace qel
