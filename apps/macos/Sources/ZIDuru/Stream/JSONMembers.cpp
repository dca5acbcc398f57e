/*
 * Splits one JSON object into its top-level members in a single forward pass, keeping order and
 * repeats. The scanner finds where each key and value ends; keys are then unescaped by the real
 * JSON parser through decodeString(), while values are copied out raw. Any failure gives up the
 * whole list, so a caller never sees a partial one.
 */
#include "Stream/JSONMembers.h"

#include "platform/json/Record.h"

namespace qel::JSONMembers {

namespace {

// Holds a view of the input and one position that only moves forward. The bytes must outlive the
// scanner, and peek() may be called only when atEnd() is false.
class Scanner {
public:
    explicit Scanner(std::string_view bytes) : bytes_(bytes) {}

    void skipWhitespace() {
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
            ++pos_;
        }
    }

    bool atEnd() const { return pos_ >= bytes_.size(); }
    char peek() const { return bytes_[pos_]; }
    void step() { ++pos_; }

    // A text token with its quotes; its content is not validated here.
    std::optional<std::string_view> string() {
        if (atEnd() || bytes_[pos_] != '"') return std::nullopt;
        const std::size_t start = pos_;
        std::size_t i = pos_ + 1;
        while (i < bytes_.size()) {
            if (bytes_[i] == '\\') {
                // Skips the escaped byte too, so an escaped quote does not end the token. A
                // backslash as the last byte moves past the end and the token counts as
                // unterminated.
                i += 2;
                continue;
            }
            if (bytes_[i] == '"') {
                pos_ = i + 1;
                return bytes_.substr(start, pos_ - start);
            }
            ++i;
        }
        return std::nullopt;
    }

    // Expects the position to be on the first byte of the value, with whitespace already skipped.
    // On success it stops just past the value.
    std::optional<std::string_view> value() {
        if (atEnd()) return std::nullopt;
        const char first = bytes_[pos_];
        if (first == '"') return string();
        const std::size_t start = pos_;
        if (first == '[' || first == '{') {
            std::size_t depth = 0;
            while (pos_ < bytes_.size()) {
                const char c = bytes_[pos_];
                if (c == '"') {
                    // Strings are jumped over whole, so brackets inside them do not count: for
                    // [1,"]"] the depth returns to 0 only at the last byte.
                    if (!string()) return std::nullopt;
                    continue;
                }
                if (c == '[' || c == '{') ++depth;
                if (c == ']' || c == '}') {
                    // Cannot go below zero, because the first byte seen is an opening bracket.
                    // Both bracket kinds share one count, so their pairing is not checked.
                    --depth;
                    if (depth == 0) {
                        ++pos_;
                        return bytes_.substr(start, pos_ - start);
                    }
                }
                ++pos_;
            }
            return std::nullopt;
        }
        while (pos_ < bytes_.size()) {
            const char c = bytes_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '}') break;
            ++pos_;
        }
        // Nothing stood where a value was due, as in {"a":,"b":1}.
        if (pos_ == start) return std::nullopt;
        return bytes_.substr(start, pos_ - start);
    }

    std::optional<std::vector<Member>> object() {
        skipWhitespace();
        if (atEnd() || peek() != '{') return std::nullopt;
        step();
        skipWhitespace();
        std::vector<Member> out;
        // The empty object is handled apart because the loop below insists on a key.
        if (!atEnd() && peek() == '}') {
            step();
            skipWhitespace();
            if (!atEnd()) return std::nullopt;
            return out;
        }
        for (;;) {
            skipWhitespace();
            auto keyToken = string();
            if (!keyToken) return std::nullopt;
            auto key = decodeString(*keyToken);
            if (!key) return std::nullopt;
            skipWhitespace();
            if (atEnd() || peek() != ':') return std::nullopt;
            step();
            skipWhitespace();
            auto raw = value();
            if (!raw) return std::nullopt;
            out.push_back(Member{std::move(*key), std::string(*raw)});
            skipWhitespace();
            if (atEnd()) return std::nullopt;
            if (peek() == ',') {
                // The next round demands a key, which is how a trailing comma is refused.
                step();
                continue;
            }
            if (peek() == '}') {
                step();
                skipWhitespace();
                if (!atEnd()) return std::nullopt;
                return out;
            }
            return std::nullopt;
        }
    }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::vector<Member>> members(std::string_view bytes) { return Scanner(bytes).object(); }

std::optional<std::string> decodeString(std::string_view raw) {
    // Refuses tokens that do not start with a quote, including ones with leading whitespace,
    // without running the parser.
    if (raw.empty() || raw.front() != '"') return std::nullopt;
    try {
        json::PooledParser parser;
        json::Value v = parser->parse(raw);
        if (v.type() != json::Type::string) return std::nullopt;
        return std::string(v.getString());
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace qel::JSONMembers
