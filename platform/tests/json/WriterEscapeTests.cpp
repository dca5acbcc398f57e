// The writer's string escaping, which copies plain runs a word at a time, against a byte-by-byte
// reference over texts that put every kind of byte at every offset of a word.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/json/Writer.h"
#include "platform/text/Text.h"

namespace qel::json {
namespace {

std::string reference(std::string_view input, Slash slash) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::string text = text::withReplacements(input);
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += slash == Slash::escaped ? "\\/" : "/"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

TEST(WriterEscaping, MatchesAByteByByteReference) {
    // Bytes that take every path: plain ASCII, each escape, DEL, valid multi-byte text, and bytes that
    // make ill-formed UTF-8 (a lone continuation, a truncated lead).
    const std::string pieces[] = {"a", "Z", "~", "\x7f", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f",
                                  "é", "漢", "😀", "\x80", "\xe6\xbc", "\xff"};
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round) {
        std::string input;
        const int plainRun = static_cast<int>(rng() % 40);
        input.append(static_cast<std::size_t>(plainRun), 'q');
        for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
            input += pieces[rng() % std::size(pieces)];
            input.append(rng() % 11, 'x');
        }
        for (const Slash slash : {Slash::bare, Slash::escaped}) {
            std::string out = "prefix";
            appendQuoted(out, input, slash);
            ASSERT_EQ(out, "prefix" + reference(input, slash)) << round;
        }
    }
}

}  // namespace
}  // namespace qel::json
