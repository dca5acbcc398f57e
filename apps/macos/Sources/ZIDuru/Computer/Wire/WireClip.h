#pragma once
// What the builders keep of a caller's values so that a built record reads back: a text cut to a count
// of Unicode scalars, a list cut to a count of items, repeats dropped with first places kept. Nothing
// here fails; a count below 0 counts as 0.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// The first `count` scalars of the text, without a marker.
std::string wireClipped(std::string_view text, std::int64_t count);

// The text unchanged when it has at most `count` scalars, else its first `count - 1` and "…".
std::string wireClippedWithEllipsis(std::string_view text, std::int64_t count);

namespace wire_clip_detail {
template <std::integral N>
std::size_t countOf(N count) {
    return count <= 0 ? 0 : static_cast<std::size_t>(count);
}
}  // namespace wire_clip_detail

// The first `count` items.
template <class T, std::integral N>
void keepFirst(std::vector<T>& items, N count) {
    const std::size_t n = wire_clip_detail::countOf(count);
    if (items.size() > n) items.resize(n);
}

template <class T, std::integral N>
void keepFirst(std::optional<std::vector<T>>& items, N count) {
    if (items) keepFirst(*items, count);
}

// First occurrences only, in order, then the first `count` of them.
template <class T, std::integral N>
std::vector<T> distinctPrefix(std::vector<T> items, N count) {
    const std::size_t n = wire_clip_detail::countOf(count);
    std::vector<T> out;
    out.reserve(std::min(items.size(), n));
    for (T& item : items) {
        if (out.size() == n) break;
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(std::move(item));
    }
    return out;
}

// Appends items of `more` while `held` has fewer than `count`; the rest is dropped.
template <class T, std::integral N>
void appendUpTo(std::vector<T>& held, std::vector<T> more, N count) {
    const std::size_t n = wire_clip_detail::countOf(count);
    for (T& item : more) {
        if (held.size() >= n) break;
        held.push_back(std::move(item));
    }
}

}  // namespace qel
