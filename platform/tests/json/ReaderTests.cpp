/*
 * Checks how the reader turns text into typed values and how it refuses bad text. Good input is
 * parsed into a document whose root is then queried by type, name or position. Bad input must
 * throw a DecodingError with an empty path, since a syntax failure concerns the whole text and not
 * one member.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/json/Json.h"

namespace qel::json {
namespace {

TEST(Reader, KeepsIntegersExactAndTellsKindsApart) {
    Document d = Document::parse(R"([9223372036854775807,-9223372036854775808,18446744073709551615,1.0,1e2,true,null,"s"])");
    std::vector<Value> v(d.root().elements().begin(), d.root().elements().end());
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[0].type(), Type::int64);
    EXPECT_EQ(v[0].getInt64(), INT64_MAX);
    EXPECT_EQ(v[1].getInt64(), INT64_MIN);
    EXPECT_EQ(v[2].type(), Type::uint64);
    EXPECT_EQ(v[2].getUint64(), UINT64_MAX);
    // A fraction makes the kind a general number, even when the value is whole.
    EXPECT_EQ(v[3].type(), Type::number);
    EXPECT_EQ(v[4].getDouble(), 100.0);
    EXPECT_TRUE(v[5].getBool());
    EXPECT_TRUE(v[6].isNull());
    EXPECT_EQ(v[7].getString(), "s");
    EXPECT_EQ(d.root().count(), 8u);
}

TEST(Reader, IntegersBeyond64BitsReadAsDoubles) {
    // The value of b is one below the smallest signed 64-bit integer, so it no longer fits and
    // becomes a double.
    Document d = Document::parse(R"({"a":123456789012345678901234,"b":-9223372036854775809,"s":"123456789012345678901234"})");
    EXPECT_EQ(d.root().find("a").type(), Type::number);
    EXPECT_DOUBLE_EQ(d.root().find("a").getDouble(), 1.2345678901234568e23);
    EXPECT_DOUBLE_EQ(d.root().find("b").getDouble(), -9223372036854775809.0);
    // Digits inside strings are left alone.
    EXPECT_EQ(d.root().find("s").getString(), "123456789012345678901234");
}

TEST(Reader, RepeatedNamesAreListedAndTheLastWins) {
    Document d = Document::parse(R"({"a":1,"b":2,"a":3})");
    std::vector<std::string> keys;
    for (const Member m : d.root().members()) keys.emplace_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(d.root().find("a").getInt64(), 3);
    // A missing name gives an invalid value instead of throwing.
    EXPECT_FALSE(d.root().find("c").valid());
}

TEST(Reader, EscapesAndUnicode) {
    // The raw string hands the escapes to the parser untouched. The two surrogate escapes must
    // join into one code point, written as four UTF-8 bytes.
    Document d = Document::parse(R"(["a\/b\u00e9\ud83d\ude00\n"])");
    EXPECT_EQ((*d.root().elements().begin()).getString(), "a/b\xC3\xA9\xF0\x9F\x98\x80\n");
}

// Builds balanced arrays: a depth of 2 gives [[]].
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Reader, BadInputFailsAsDataCorruptedAtTheRoot) {
    // Less obvious entries: byte C3 needs a continuation byte and 28 is not one, D800 is half of a
    // surrogate pair, and 1e400 exceeds the double range.
    const std::string cases[] = {
        "",       "{",        "[1,]",        R"({"a":1,})", "nul", "[1] x", "\"\xC3\x28\"", R"(["\ud800"])",
        "1e400",  "[01]",     R"({"a" 1})",  "'a'",         nested(kMaxDepth + 1),
    };
    for (const auto& text : cases) {
        try {
            Document::parse(text);
            ADD_FAILURE() << "accepted: " << text.substr(0, 40);
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::dataCorrupted) << text.substr(0, 40);
            EXPECT_TRUE(e.path().empty());
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(e.message().rfind("The given data was not valid JSON", 0), 0u) << e.message();
        }
    }
}

TEST(Reader, DepthLimitIsExact) {
    EXPECT_NO_THROW(Document::parse(nested(kMaxDepth)));
    try {
        Document::parse(nested(kMaxDepth + 1));
        FAIL();
    } catch (const DecodingError& e) {
        // The limit is written out here, so this text must change together with the message.
        EXPECT_NE(e.message().find("512 levels"), std::string::npos) << e.message();
    }
}

TEST(Reader, ParserIsReusable) {
    Parser p;
    EXPECT_EQ(p.parse(R"({"a":"x"})").find("a").getString(), "x");
    // The failed parse stands between two good ones to show that it leaves the parser usable, even
    // for a much longer text.
    EXPECT_THROW(p.parse("{"), DecodingError);
    EXPECT_EQ(p.parse(std::string(10000, ' ') + "[1]").count(), 1u);
}

}  // namespace
}  // namespace qel::json
