// The one translation unit that includes simdjson: its DOM parser fills a tape that Value reads.
#include "platform/json/Json.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qel::json {

// Owns the buffers that Values point into: the tape and string buffer belong to the simdjson
// parser, while the padded input copy is needed only during a parse.
struct Parser::Impl {
    simdjson::dom::parser parser;
    std::vector<char> padded;  // our own padded copy, reused across parses
    std::string rewritten;

    Impl() {
        // Only the depth matters here; capacity grows on demand.
        if (parser.allocate(4096, kMaxDepth) != simdjson::SUCCESS) throw std::bad_alloc();
    }
};

Parser::Parser() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares that type.
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

namespace {

// Integer tokens beyond 64 bits make the platform parser fail the whole document; JSON allows them
// and the system reads them as doubles. Rewrite such tokens with a ".0" so they parse as numbers.
bool rewriteWideIntegers(std::string_view in, std::string& out) {
    out.clear();
    bool changed = false;
    bool inString = false;
    std::size_t i = 0;
    const std::size_t n = in.size();
    while (i < n) {
        const char c = in[i];
        if (inString) {
            out += c;
            // An escape is copied as a pair, so the quote in \" does not end the string. Digits
            // inside strings therefore never reach the number branch.
            if (c == '\\' && i + 1 < n) {
                out += in[i + 1];
                i += 2;
                continue;
            }
            if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t j = i;
            const bool negative = in[j] == '-';
            if (negative) ++j;
            const std::size_t digitsStart = j;
            while (j < n && in[j] >= '0' && in[j] <= '9') ++j;
            std::string_view digits = in.substr(digitsStart, j - digitsStart);
            const bool isInteger = !(j < n && (in[j] == '.' || in[j] == 'e' || in[j] == 'E'));
            out.append(in.substr(i, j - i));
            if (isInteger && !digits.empty()) {
                // The magnitudes of the int64 minimum and the uint64 maximum: a negative token has
                // to fit the first, any other the second.
                std::string_view limit = negative ? "9223372036854775808" : "18446744073709551615";
                // More digits means a larger number, and at equal length comparing text is the
                // same as comparing values. So 18446744073709551615 stays as it is, while
                // 18446744073709551616 has the same 20 digits but a larger last one and gets ".0".
                const bool wide = digits.size() > limit.size() ||
                                  (digits.size() == limit.size() && digits > limit);
                if (wide) {
                    out += ".0";
                    changed = true;
                }
            }
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return changed;
}

// Maps parser codes to fixed sentences that quote none of the input. Codes without a case of their
// own get the general sentence.
std::string parseFailureText(simdjson::error_code code) {
    switch (code) {
    case simdjson::DEPTH_ERROR:
        return "The given data was not valid JSON: it nests arrays and objects more than " +
               std::to_string(kMaxDepth) + " levels deep.";
    case simdjson::UTF8_ERROR: return "The given data was not valid JSON: it is not valid UTF-8.";
    case simdjson::EMPTY: return "The given data was not valid JSON: it holds no value.";
    case simdjson::STRING_ERROR:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::UNCLOSED_STRING:
        return "The given data was not valid JSON: a string is malformed.";
    case simdjson::NUMBER_ERROR:
        return "The given data was not valid JSON: a number is malformed or out of range.";
    case simdjson::CAPACITY: return "The given data was not valid JSON: it is too large.";
    default: return "The given data was not valid JSON.";
    }
}

}  // namespace

Value Parser::parse(std::string_view json) {
    auto attempt = [this](std::string_view text) -> simdjson::error_code {
        // simdjson may read past the end of the text, so the buffer holds SIMDJSON_PADDING extra
        // bytes. It only grows here; shrinkTo gives memory back.
        const std::size_t need = text.size() + simdjson::SIMDJSON_PADDING;
        if (impl_->padded.size() < need) impl_->padded.resize(need);
        if (!text.empty()) std::memcpy(impl_->padded.data(), text.data(), text.size());
        // The buffer is reused, so the bytes after the text may still hold part of an earlier,
        // longer document.
        std::memset(impl_->padded.data() + text.size(), 0, simdjson::SIMDJSON_PADDING);
        // The false tells simdjson that the input is already padded, so it makes no second copy.
        auto result = impl_->parser.parse(impl_->padded.data(), text.size(), false);
        return result.error();
    };
    simdjson::error_code code = attempt(json);
    // The rewrite runs only after a number error, so text that parses at once does not pay for it.
    // If no token was changed, the first error stands. The rewritten text may be a local because
    // the attempt copies it into the padded buffer.
    if (code == simdjson::NUMBER_ERROR) {
        std::string rewritten;
        if (rewriteWideIntegers(json, rewritten)) code = attempt(rewritten);
    }
    // Memory that cannot be had says nothing about the text.
    if (code == simdjson::MEMALLOC) throw std::bad_alloc();
    if (code != simdjson::SUCCESS) {
        // The failure concerns the document as a whole, so the path is empty.
        Path root;
        fail(ErrorKind::dataCorrupted, root, parseFailureText(code));
    }
    const auto& doc = impl_->parser.doc;
    // Word 0 of the tape is simdjson's root marker; the top-level value starts at word 1.
    return Value(doc.tape.get(), doc.string_buf.get(), 1);
}

std::size_t Parser::capacity() const {
    // The larger of the two buffers counts, without padding. The comparison below keeps the
    // unsigned subtraction from wrapping when the vector is still empty.
    const std::size_t padded = impl_->padded.capacity();
    return std::max(impl_->parser.capacity(),
                    padded > simdjson::SIMDJSON_PADDING ? padded - simdjson::SIMDJSON_PADDING : 0);
}

void Parser::shrinkTo(std::size_t capacity) {
    // Swapping with an empty temporary frees the memory; clear() would keep the capacity.
    if (impl_->padded.capacity() > capacity + simdjson::SIMDJSON_PADDING) std::vector<char>().swap(impl_->padded);
    // Back to the start-up size (the buffers are reallocated); a failure here leaves the parser empty,
    // and the next parse allocates what it needs with the same depth.
    if (impl_->parser.capacity() > capacity) {
        const simdjson::error_code ignored = impl_->parser.allocate(4096, kMaxDepth);
        (void)ignored;
    }
}

Document Document::parse(std::string_view json) {
    Document d;
    // The root points into heap buffers reached through the parser's unique_ptr. Moving the
    // Document moves that pointer and not the buffers, so the root stays valid in the new owner.
    d.root_ = d.parser_.parse(json);
    return d;
}

std::size_t Value::count() const {
    // The count on the tape saturates: below kCountSaturated it is exact, from there on it only
    // says "at least this many" and the children are walked. Call this on arrays and objects only,
    // since whatever is not an array is walked as members.
    const std::size_t stored = tape::storedCount(tape_[index_]);
    if (stored < tape::kCountSaturated) return stored;
    std::size_t n = 0;
    if (type() == Type::array) {
        for (auto it = elements().begin(), end = elements().end(); it != end; ++it) ++n;
    } else {
        for (auto it = members().begin(), end = members().end(); it != end; ++it) ++n;
    }
    return n;
}

Value Value::find(std::string_view key) const {
    Value found;
    for (const Member m : members()) {
        // No early exit, because the last occurrence wins: in {"a":1,"a":2} the result is 2. Each
        // lookup thus costs a walk over all members. A missing name leaves the invalid Value,
        // while a member holding null gives a valid one.
        if (m.key == key) found = m.value;
    }
    return found;
}

std::string_view describe(Type type) {
    switch (type) {
    case Type::null: return "null";
    case Type::boolean: return "a boolean";
    // The storage kind of a number is a detail of the reader, so messages name all three alike.
    case Type::int64:
    case Type::uint64:
    case Type::number: return "a number";
    case Type::string: return "a string";
    case Type::array: return "an array";
    case Type::object: return "a dictionary";
    }
    return "a value";
}

}  // namespace qel::json
