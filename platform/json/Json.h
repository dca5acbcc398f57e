#pragma once
// The JSON reader: a parse into a read-only document and cheap views over its values.
//
// Choices of this reader:
// - Objects keep their members in source order with duplicates; a lookup by name takes the last
//   occurrence. Strict record decoding still checks every occurrence against its key set.
// - Integers stay exact: int64, else uint64 (beyond int64), else (beyond 64 bits) a double. A 64-bit
//   overflow is valid JSON and never fails the document.
// - Nesting deeper than kMaxDepth arrays/objects fails the parse with a data-corrupted error.
// - Input must be UTF-8; invalid UTF-8, lone surrogate escapes and malformed JSON fail the parse.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "platform/json/DecodingError.h"

namespace qel::json {

inline constexpr std::size_t kMaxDepth = 512;
// What a pooled parser keeps between documents: capacity beyond it is given back after each one.
inline constexpr std::size_t kPooledParserCapacity = std::size_t{1} << 20;

enum class Type : std::uint8_t { null, boolean, int64, uint64, number, string, array, object };

class Value;

// Forward iteration over array elements or object members.
class ArrayIterator;
class MemberIterator;
struct Member;

class Value {
public:
    Value() = default;

    bool valid() const { return tape_ != nullptr; }
    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isNumber() const {
        const Type t = type();
        return t == Type::int64 || t == Type::uint64 || t == Type::number;
    }

    // Accessors assume the matching type().
    bool getBool() const;
    std::int64_t getInt64() const;
    std::uint64_t getUint64() const;
    double getDouble() const;  // any number kind, converted
    std::string_view getString() const;

    // Arrays and objects.
    class Elements;
    class Members;
    Elements elements() const;
    Members members() const;
    std::size_t count() const;  // elements or members (duplicates included)

    // Last member of that name, or an invalid Value.
    Value find(std::string_view key) const;

    // Whole-document identity of this value (for diagnostics and scanning).
    std::size_t tapeIndex() const { return index_; }
    // Another value of the same document, by its tapeIndex().
    Value sibling(std::size_t tapeIndex) const { return Value(tape_, strings_, tapeIndex); }

    // Internal: used by the parser and iterators.
    Value(const std::uint64_t* tape, const std::uint8_t* strings, std::size_t index)
        : tape_(tape), strings_(strings), index_(index) {}
    std::size_t nextIndex() const;

private:
    const std::uint64_t* tape_ = nullptr;
    const std::uint8_t* strings_ = nullptr;
    std::size_t index_ = 0;
    friend class ArrayIterator;
    friend class MemberIterator;
};

struct Member {
    std::string_view key;
    Value value;
};

class ArrayIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    ArrayIterator(const std::uint64_t* tape, const std::uint8_t* strings, std::size_t index)
        : tape_(tape), strings_(strings), index_(index) {}
    Value operator*() const { return Value(tape_, strings_, index_); }
    ArrayIterator& operator++() {
        index_ = Value(tape_, strings_, index_).nextIndex();
        return *this;
    }
    bool operator!=(const ArrayIterator& other) const { return index_ != other.index_; }
    bool operator==(const ArrayIterator& other) const { return index_ == other.index_; }

private:
    const std::uint64_t* tape_;
    const std::uint8_t* strings_;
    std::size_t index_;
};

class MemberIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Member;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Member;

    MemberIterator(const std::uint64_t* tape, const std::uint8_t* strings, std::size_t index)
        : tape_(tape), strings_(strings), index_(index) {}
    Member operator*() const;
    MemberIterator& operator++() {
        index_ = Value(tape_, strings_, index_ + 1).nextIndex();
        return *this;
    }
    bool operator!=(const MemberIterator& other) const { return index_ != other.index_; }
    bool operator==(const MemberIterator& other) const { return index_ == other.index_; }

private:
    const std::uint64_t* tape_;
    const std::uint8_t* strings_;
    std::size_t index_;
};

class Value::Elements {
public:
    Elements(ArrayIterator b, ArrayIterator e) : b_(b), e_(e) {}
    ArrayIterator begin() const { return b_; }
    ArrayIterator end() const { return e_; }

private:
    ArrayIterator b_, e_;
};

class Value::Members {
public:
    Members(MemberIterator b, MemberIterator e) : b_(b), e_(e) {}
    MemberIterator begin() const { return b_; }
    MemberIterator end() const { return e_; }

private:
    MemberIterator b_, e_;
};

// A reusable parser. The root it returns stays valid until the next parse or the parser's end.
class Parser {
public:
    Parser();
    ~Parser();
    Parser(Parser&&) noexcept;
    Parser& operator=(Parser&&) noexcept;

    // Throws DecodingError (data corrupted, empty path) on malformed input, std::bad_alloc when the
    // memory for the document cannot be had.
    Value parse(std::string_view json);

    // Bytes of input the buffers take without growing. A large document leaves them large until
    // shrinkTo gives the memory back (values of the last parse are invalid afterwards).
    std::size_t capacity() const;
    void shrinkTo(std::size_t capacity);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A parse that owns its storage.
class Document {
public:
    static Document parse(std::string_view json);
    Value root() const { return root_; }

private:
    Parser parser_;
    Value root_;
};

// Human-readable name of a JSON kind, with its article: "a string", "an array", "null".
std::string_view describe(Type type);

}  // namespace qel::json

// The views walk simdjson's tape: its layout and the inline accessors.
#include "platform/json/internal/Tape.h"
