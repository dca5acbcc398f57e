/*
 * Builds compact JSON text through a stack of open containers. Each value first lets beforeValue
 * place a comma, then appends to whatever sink() returns: the output, or the text of a member held
 * back for sorting. With sorted keys, an object's members are collected as name and text pairs and
 * written out when the object ends, so a key must come before its value and each begin needs its
 * matching end. Strings pass through appendQuoted, and doubles through a shared layout that works
 * from their shortest digits.
 */
#include "platform/json/Writer.h"

#include <algorithm>
#include <utility>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/json/DecodingError.h"
#include "platform/json/Json.h"
#include "platform/text/Text.h"

namespace qel::json {

namespace {

// Shortest round-trip digits and decimal exponent of a finite non-zero double: value = 0.d1d2d3... * 10^exp10
// is not used; we keep d1.d2d3... * 10^exp.
struct Decimal {
    bool negative = false;
    std::string digits;  // no leading/trailing zeros
    int exponent = 0;    // of the first digit
};

// Splits the shortest scientific form into its parts. For example, -120.0 prints as -1.2e+02 and
// gives negative, digits "12" and exponent 2.
Decimal decompose(double value) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    Decimal d;
    std::size_t i = 0;
    if (text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const std::size_t e = text.find('e');
    for (; i < e; ++i) {
        if (text[i] != '.') d.digits += text[i];
    }
    int exp = 0;
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it to
    // read.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp);
    d.exponent = exp;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string layout(double value, bool keepPointZero) {
    // Zero is settled first, because the range test below would send it to the exponent form as
    // 0e+00.
    if (value == 0) {
        // "-0" would read back as the integer 0: the sign of a negative zero needs the ".0".
        if (std::signbit(value)) return "-0.0";
        return keepPointZero ? "0.0" : "0";
    }
    const Decimal d = decompose(value);
    const double magnitude = std::fabs(value);
    std::string out = d.negative ? "-" : "";
    if (magnitude >= 1e-4 && magnitude < 1e16) {
        // The number of digits before the point. 120.0 has digits "12" and exponent 2, so 3 places
        // are needed and one zero is added. 12.5 has 2 places and splits "125" after "12". 0.05
        // has -1, which puts one zero between the point and the "5".
        const int intDigits = d.exponent + 1;
        if (intDigits <= 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-intDigits), '0');
            out += d.digits;
        } else if (static_cast<std::size_t>(intDigits) >= d.digits.size()) {
            out += d.digits;
            out.append(static_cast<std::size_t>(intDigits) - d.digits.size(), '0');
            if (keepPointZero) out += ".0";
        } else {
            out.append(d.digits, 0, static_cast<std::size_t>(intDigits));
            out += '.';
            out.append(d.digits, static_cast<std::size_t>(intDigits), std::string::npos);
        }
        return out;
    }
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1, std::string::npos);
    }
    out += 'e';
    out += d.exponent < 0 ? '-' : '+';
    const int absExp = std::abs(d.exponent);
    // The exponent has at least two digits, so 1e-5 is written 1e-05 while 1e300 stays 1e+300.
    if (absExp < 10) out += '0';
    out += std::to_string(absExp);
    return out;
}

}  // namespace

std::string formatNumber(double value) {
    if (!std::isfinite(value)) {
        throw EncodingError(std::string("Unable to encode ") + (std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf") +
                            " in JSON: numbers must be finite.");
    }
    return layout(value, false);
}

std::string formatRuleNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return layout(value, true);
}

namespace {

// True when none of the 8 bytes at `p` needs an escape (no control character, quote, backslash, or
// slash when slashes are escaped) and, with `asciiOnly`, all are ASCII. Bytes from 0x80 up never
// need an escape.
bool plainWord(const char* p, Slash slash, bool asciiOnly) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // Subtracting n from each byte sets the high bit of a byte below n, and ~word drops bytes that
    // already had it set, so 0x80 and up do not count. A borrow can mark a neighbouring byte
    // wrongly, but only when a lower byte really matched.
    const auto below = [&](std::uint64_t n) { return (word - kOnes * n) & ~word & kHigh; };
    const auto equal = [&](unsigned char b) {
        // The XOR turns a byte equal to b into zero, which the next line finds as a byte below 1.
        const std::uint64_t x = word ^ (kOnes * b);
        return (x - kOnes) & ~x & kHigh;
    };
    std::uint64_t found = below(0x20) | equal('"') | equal('\\');
    if (slash == Slash::escaped) found |= equal('/');
    if (asciiOnly) found |= word & kHigh;
    return found == 0;
}

}  // namespace

void appendQuoted(std::string& out, std::string_view input, Slash slash) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The leading run of plain ASCII (most of a long text) is found in one pass; only the bytes after
    // it are checked for well-formed UTF-8.
    std::size_t lead = 0;
    while (lead + 8 <= input.size() && plainWord(input.data() + lead, slash, true)) lead += 8;
    // Never write invalid UTF-8: each ill-formed sequence becomes U+FFFD.
    std::string repaired;
    std::string_view text = input;
    // The lead is pure ASCII, so cutting there cannot split a multi-byte sequence. It is also
    // copied unchanged into the repaired text, so the same offset holds for both.
    if (!text::isValidUtf8(input.substr(lead))) {
        repaired.assign(input.substr(0, lead));
        repaired += text::withReplacements(input.substr(lead));
        text = repaired;
    }
    // Room for the text and its two quotes; escapes can still make the string grow further.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    out.append(text.data(), lead);
    // Characters that need no escape are copied a run at a time (long texts such as images).
    const auto plain = [slash](unsigned char c) {
        return c >= 0x20 && c != '"' && c != '\\' && (c != '/' || slash == Slash::bare);
    };
    std::size_t i = lead;
    while (i < text.size()) {
        // Words extend the run first, then single bytes up to the exact character that needs an
        // escape. Non-ASCII bytes may be copied here because the text is well-formed by now.
        std::size_t end = i;
        while (end + 8 <= text.size() && plainWord(text.data() + end, slash, false)) end += 8;
        while (end < text.size() && plain(static_cast<unsigned char>(text[end]))) ++end;
        out.append(text.data() + i, end - i);
        i = end;
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '/': out += "\\/"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        ++i;
    }
    out += '"';
}

Writer::Writer(WriterOptions options) : options_(options) {}

Writer::Writer(WriterOptions options, std::string into) : options_(options), out_(std::move(into)) {}

// Finds the innermost object being sorted and returns the text of its latest member. Arrays are
// passed over, so their elements land in that member too. The member exists only after key(),
// which is why a value cannot come first.
std::string& Writer::sink() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
        if (it->sorting) return it->members.back().second;
    }
    return out_;
}

// Places the comma between array elements. At the top level it adds nothing, so successive values
// there stand directly side by side.
void Writer::beforeValue() {
    if (frames_.empty()) return;
    Frame& top = frames_.back();
    if (top.object) return;  // the key already placed the separator
    if (!top.first) sink() += ',';
    top.first = false;
}

void Writer::beginObject() {
    beforeValue();
    const bool sorting = options_.keyOrder == KeyOrder::sorted;
    // A sorted object writes its brace in endObject, together with its members.
    if (!sorting) sink() += '{';
    frames_.push_back(Frame{true, true, sorting, {}});
}

void Writer::endObject() {
    // The frame is popped before sink() is called, so the finished object goes to its parent. With
    // sorted keys, {"b":{"d":1},"a":2} first stores {"d":1} as the text of b, then comes out as
    // {"a":2,"b":{"d":1}}.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (!frame.sorting) {
        sink() += '}';
        return;
    }
    // Names are compared by their bytes, before escaping. Stable sorting keeps members with the
    // same name in the order they were added; none is dropped.
    std::stable_sort(frame.members.begin(), frame.members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string& out = sink();
    out += '{';
    bool first = true;
    for (const auto& [name, text] : frame.members) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, name, options_.slash);
        out += ':';
        out += text;
    }
    out += '}';
}

void Writer::beginArray() {
    beforeValue();
    sink() += '[';
    frames_.push_back(Frame{false, true, false, {}});
}

void Writer::endArray() {
    frames_.pop_back();
    sink() += ']';
}

void Writer::key(std::string_view name) {
    Frame& top = frames_.back();
    // The name is kept raw here; its quoting, colon and comma are added when the object ends.
    if (top.sorting) {
        top.members.emplace_back(std::string(name), std::string());
        return;
    }
    std::string& out = sink();
    if (!top.first) out += ',';
    top.first = false;
    appendQuoted(out, name, options_.slash);
    out += ':';
}

void Writer::string(std::string_view text) {
    beforeValue();
    appendQuoted(sink(), text, options_.slash);
}

void Writer::int64(std::int64_t value) {
    beforeValue();
    // Large enough for the longest value, which takes 20 characters including the sign.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    sink().append(buf, res.ptr);
}

void Writer::uint64(std::uint64_t value) {
    beforeValue();
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    sink().append(buf, res.ptr);
}

void Writer::number(double value) {
    std::string text = formatNumber(value);  // throws before anything is written
    beforeValue();
    sink() += text;
}

void Writer::boolean(bool value) {
    beforeValue();
    sink() += value ? "true" : "false";
}

void Writer::null() {
    beforeValue();
    sink() += "null";
}

void Writer::raw(std::string_view json) {
    beforeValue();
    sink() += json;
}

// Walks the parsed tree recursively, so the nesting depth of the input is also the depth of the
// calls. Integers keep their own cases because a double cannot hold every 64-bit integer exactly.
void Writer::value(const Value& parsed) {
    switch (parsed.type()) {
        case Type::null: null(); return;
        case Type::boolean: boolean(parsed.getBool()); return;
        case Type::int64: int64(parsed.getInt64()); return;
        case Type::uint64: uint64(parsed.getUint64()); return;
        case Type::number: number(parsed.getDouble()); return;
        case Type::string: string(parsed.getString()); return;
        case Type::array:
            beginArray();
            for (const Value element : parsed.elements()) value(element);
            endArray();
            return;
        case Type::object:
            beginObject();
            for (const Member member : parsed.members()) {
                key(member.key);
                value(member.value);
            }
            endObject();
            return;
    }
}

std::string Writer::take() {
    // Frames still open are discarded without being closed, and members held in a sorted one are
    // lost with it.
    frames_.clear();
    return std::exchange(out_, std::string());
}

}  // namespace qel::json
