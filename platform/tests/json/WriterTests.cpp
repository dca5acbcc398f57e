/*
 * Pins the exact text the JSON writer gives for numbers, strings and nested containers. The number
 * table calls the two formatting functions directly, while the other tests feed a Writer its calls
 * in document order and compare all that take() returns. One shared sample goes through two
 * writers that differ only in key order, so a change to sorting shows apart from a change to the
 * values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/json/DecodingError.h"
#include "platform/json/Writer.h"

namespace qel::json {
namespace {

TEST(Writer, NumberForms) {
    struct Case {
        double value;
        const char* json;
        // In this table the two forms part only where the JSON text is a bare integer, to which
        // the rule form adds ".0": 120.0 gives "120" and "120.0", but 1e16 gives "1e+16" in both.
        const char* rule;
    };
    const Case cases[] = {
        {0.0, "0", "0.0"},
        {-0.0, "-0.0", "-0.0"},  // "-0" would read back as the integer 0
        {1.0, "1", "1.0"},
        {120.0, "120", "120.0"},
        {1000000.0, "1000000", "1000000.0"},
        {0.5, "0.5", "0.5"},
        {-2.25, "-2.25", "-2.25"},
        {0.1, "0.1", "0.1"},
        {1e-4, "0.0001", "0.0001"},
        {1.5e-5, "1.5e-05", "1.5e-05"},
        {1e16, "1e+16", "1e+16"},
        {9999999999999998.0, "9999999999999998", "9999999999999998.0"},
        {1.7976931348623157e308, "1.7976931348623157e+308", "1.7976931348623157e+308"},
        {5e-324, "5e-324", "5e-324"},
        {123456.789, "123456.789", "123456.789"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatNumber(c.value), c.json) << c.json;
        EXPECT_EQ(formatRuleNumber(c.value), c.rule) << c.rule;
    }
    EXPECT_EQ(formatRuleNumber(INFINITY), "inf");
    EXPECT_EQ(formatRuleNumber(-INFINITY), "-inf");
    // JSON has no literal for NaN or infinity, so the JSON form throws where the rule form has a
    // text for infinity.
    EXPECT_THROW(formatNumber(NAN), EncodingError);
    EXPECT_THROW(formatNumber(INFINITY), EncodingError);
}

TEST(Writer, RefusedNumberLeavesNoPartialOutput) {
    Writer w;
    w.beginArray();
    w.int64(1);
    // The refusal must come before the element's comma is written, or the array would end as
    // "[1,,2]".
    EXPECT_THROW(w.number(NAN), EncodingError);
    w.int64(2);
    w.endArray();
    EXPECT_EQ(w.take(), "[1,2]");
}

TEST(Writer, StringEscapes) {
    Writer bare;
    bare.string(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f\xC3\xA9\xE2\x80\xA8", 19));
    EXPECT_EQ(bare.take(), "\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xC3\xA9\xE2\x80\xA8\"");
    Writer escaped({KeyOrder::declaration, Slash::escaped});
    escaped.string("https://a/b");
    EXPECT_EQ(escaped.take(), R"("https:\/\/a\/b")");
    Writer broken;
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    // The stray byte becomes one U+FFFD, the surrogate three, one for each byte.
    broken.string("a\xFF" "b\xED\xA0\x80");  // invalid byte and an encoded surrogate
    EXPECT_EQ(broken.take(), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

void writeSample(Writer& w) {
    w.beginObject();
    w.key("requestId");
    w.string("r/1");
    w.key("ok");
    w.boolean(true);
    w.key("error");
    w.beginObject();
    w.key("message");
    w.string("m");
    w.key("code");
    w.string("c");
    w.endObject();
    w.key("list");
    w.beginArray();
    w.beginObject();
    w.key("b");
    w.null();
    w.key("a");
    w.int64(-3);
    w.endObject();
    w.uint64(18446744073709551615ull);
    w.beginArray();
    w.endArray();
    w.endArray();
    w.key("B");
    w.number(1.5);
    w.endObject();
}

TEST(Writer, KeyOrders) {
    Writer declared;
    writeSample(declared);
    EXPECT_EQ(declared.take(),
              R"({"requestId":"r/1","ok":true,"error":{"message":"m","code":"c"},"list":[{"b":null,"a":-3},18446744073709551615,[]],"B":1.5})");
    // Sorting applies inside nested objects too, while array elements keep their order. "B" comes
    // first because uppercase letters have lower byte values than lowercase ones.
    Writer sorted({KeyOrder::sorted, Slash::bare});
    writeSample(sorted);
    EXPECT_EQ(sorted.take(),
              R"({"B":1.5,"error":{"code":"c","message":"m"},"list":[{"a":-3,"b":null},18446744073709551615,[]],"ok":true,"requestId":"r/1"})");
}

}  // namespace
}  // namespace qel::json
