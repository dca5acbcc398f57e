#pragma once
// Failures of reading and writing JSON: a decoding error carries a kind, the coding path from the
// document root to the failing place, and the exact text.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qel::json {

enum class ErrorKind { dataCorrupted, keyNotFound, typeMismatch, valueNotFound };

std::string_view kindName(ErrorKind kind);

// One step of a coding path: a member name or an array position.
using PathElement = std::variant<std::string, std::int64_t>;

class DecodingError : public std::exception {
public:
    DecodingError(ErrorKind kind, std::vector<PathElement> path, std::string message)
        : kind_(kind), path_(std::move(path)), message_(std::move(message)) {}

    ErrorKind kind() const noexcept { return kind_; }
    const std::vector<PathElement>& path() const noexcept { return path_; }
    const std::string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // "a.b[2]": for logs and test failure output.
    std::string pathText() const;

private:
    ErrorKind kind_;
    std::vector<PathElement> path_;
    std::string message_;
};

// Writing fails only for values JSON cannot hold (NaN, infinities).
class EncodingError : public std::exception {
public:
    explicit EncodingError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// The coding path while decoding: a chain of stack frames, turned into a vector only when an error is
// raised, so a successful decode allocates nothing for it.
class Path {
public:
    Path() = default;
    Path(const Path& parent, std::string_view key) : parent_(&parent), key_(key), isKey_(true) {}
    Path(const Path& parent, std::int64_t index) : parent_(&parent), index_(index), isKey_(false) {}
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    bool isRoot() const { return parent_ == nullptr; }
    std::vector<PathElement> elements() const;

private:
    const Path* parent_ = nullptr;
    std::string_view key_;
    std::int64_t index_ = 0;
    bool isKey_ = false;
};

// Outside text quoted in an error (a member name, a value): its first kEchoedScalars Unicode scalars,
// then "…" when there was more, so a huge input never makes a huge error. Path elements are clipped
// the same way.
inline constexpr std::size_t kEchoedScalars = 256;
std::string echoed(std::string_view outside);

[[noreturn]] void fail(ErrorKind kind, const Path& path, std::string message);
[[noreturn]] void failAt(ErrorKind kind, const Path& path, std::string_view key, std::string message);

}  // namespace qel::json
