#pragma once
// simdjson's DOM tape as the reader's views walk it. Internal: only Json.h and Json.cpp use it.
// The layout below is simdjson's, for the major and minor version named here; TapeLayout.cpp stops the
// build when another simdjson is found.
//
//   one 64-bit word per value: the type character in the top byte, a payload in the low 56 bits
//   'n' 't' 'f'   null, true, false
//   'l' 'u' 'd'   int64, uint64, double; the next word holds the value's bits
//   '"'           payload: offset into the string buffer, which holds a uint32 length then the bytes
//   '[' '{'       low 32 bits: the index just past the closing word; bits 32..55: the element or
//                 member count, saturated at 0xFFFFFF (count again when saturated)
//   objects hold (key string, value) pairs in source order

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qel::json::tape {

inline constexpr int kSimdjsonMajor = 3;
inline constexpr int kSimdjsonMinor = 0;

inline constexpr std::uint64_t kPayloadMask = 0x00FFFFFFFFFFFFFFull;
inline constexpr std::uint64_t kEndMask = 0xFFFFFFFFull;
inline constexpr unsigned kCountShift = 32;
inline constexpr std::uint64_t kCountSaturated = 0xFFFFFFull;

inline char typeChar(std::uint64_t word) { return static_cast<char>(word >> 56); }
inline std::size_t endIndex(std::uint64_t word) { return static_cast<std::size_t>(word & kEndMask); }
// The stored count, or kCountSaturated when the container holds that many or more.
inline std::size_t storedCount(std::uint64_t word) {
    return static_cast<std::size_t>((word >> kCountShift) & kCountSaturated);
}

}  // namespace qel::json::tape

namespace qel::json {

inline Type Value::type() const {
    switch (tape::typeChar(tape_[index_])) {
    case 'n': return Type::null;
    case 't':
    case 'f': return Type::boolean;
    case 'l': return Type::int64;
    case 'u': return Type::uint64;
    case 'd': return Type::number;
    case '"': return Type::string;
    case '[': return Type::array;
    default: return Type::object;
    }
}

inline bool Value::getBool() const { return tape::typeChar(tape_[index_]) == 't'; }

inline std::int64_t Value::getInt64() const {
    std::int64_t v;
    std::memcpy(&v, &tape_[index_ + 1], sizeof v);
    return v;
}

inline std::uint64_t Value::getUint64() const { return tape_[index_ + 1]; }

inline double Value::getDouble() const {
    switch (tape::typeChar(tape_[index_])) {
    case 'l': return static_cast<double>(getInt64());
    case 'u': return static_cast<double>(getUint64());
    default: {
        double v;
        std::memcpy(&v, &tape_[index_ + 1], sizeof v);
        return v;
    }
    }
}

inline std::string_view Value::getString() const {
    const std::uint8_t* at = strings_ + (tape_[index_] & tape::kPayloadMask);
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return {reinterpret_cast<const char*>(at + sizeof length), length};
}

inline std::size_t Value::nextIndex() const {
    switch (tape::typeChar(tape_[index_])) {
    case 'l':
    case 'u':
    case 'd': return index_ + 2;
    case '[':
    case '{': return tape::endIndex(tape_[index_]);
    default: return index_ + 1;
    }
}

inline Value::Elements Value::elements() const {
    return {ArrayIterator(tape_, strings_, index_ + 1), ArrayIterator(tape_, strings_, nextIndex() - 1)};
}

inline Value::Members Value::members() const {
    return {MemberIterator(tape_, strings_, index_ + 1), MemberIterator(tape_, strings_, nextIndex() - 1)};
}

inline Member MemberIterator::operator*() const {
    return {Value(tape_, strings_, index_).getString(), Value(tape_, strings_, index_ + 1)};
}

}  // namespace qel::json
