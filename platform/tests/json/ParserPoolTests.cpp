// A pooled parser gives back what a large document made it take: one big message must not leave its
// buffers held for the rest of the thread's life.

#include <gtest/gtest.h>

#include <string>

#include "platform/json/Record.h"

namespace qel::json {
namespace {

std::string bigArray(std::size_t bytes) {
    std::string s = "[";
    while (s.size() < bytes) s += "123456789,";
    s.back() = ']';
    return s;
}

TEST(ParserPool, LargeDocumentsGiveTheirCapacityBack) {
    const std::string big = bigArray(8 * kPooledParserCapacity);
    {
        PooledParser parser;
        EXPECT_EQ(parser->parse(big).count(), big.size() / 10);
        EXPECT_GE(parser->capacity(), big.size());
    }
    PooledParser again;  // the same thread takes the same parser back from the pool
    EXPECT_LE(again->capacity(), kPooledParserCapacity);
    EXPECT_EQ(again->parse("[1,2]").count(), 2u);
    EXPECT_EQ(again->parse(big).count(), big.size() / 10);
}

TEST(ParserPool, SmallDocumentsKeepTheirBuffers) {
    const std::string small = bigArray(kPooledParserCapacity / 2);
    std::size_t held = 0;
    {
        PooledParser parser;
        parser->parse(small);
        held = parser->capacity();
    }
    PooledParser again;
    EXPECT_EQ(again->capacity(), held);
}

}  // namespace
}  // namespace qel::json
