#pragma once
// Small values the shell keeps around captures: the last selection of each display (offered again only
// while the display's frame is unchanged), a bounded list of recent values per text key (newest kept,
// oldest keys dropped beyond the capacity; keys compare by canonical equivalence), and what an
// interactive capture produces.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/geometry/Geometry.h"

namespace qel {

class CaptureRegionMemory {
public:
    // Replaces any earlier entry of the display; other displays keep theirs.
    void remember(const geometry::Rect& selection, std::uint32_t displayID, const geometry::Rect& displayFrame);
    // The remembered selection while the display's frame equals the stored one (origin and size).
    std::optional<geometry::Rect> region(std::uint32_t displayID, const geometry::Rect& displayFrame) const;

    friend bool operator==(const CaptureRegionMemory& a, const CaptureRegionMemory& b);

private:
    struct Entry {
        geometry::Rect displayFrame;
        geometry::Rect selection;
    };
    std::map<std::uint32_t, Entry> entries_;
};

namespace detail {
std::string canonicalKey(std::string_view key);
}

template <class V>
class RecentValues {
public:
    // A negative capacity is stored as 0.
    explicit RecentValues(std::int64_t capacity) : capacity_(std::max<std::int64_t>(capacity, 0)) {}

    std::int64_t capacity() const { return capacity_; }
    std::int64_t count() const { return static_cast<std::int64_t>(entries_.size()); }

    void insert(V value, std::string_view key) {
        std::string k = detail::canonicalKey(key);
        std::erase_if(entries_, [&](const auto& e) { return e.first == k; });
        entries_.emplace_back(std::move(k), std::move(value));
        const auto keep = static_cast<std::size_t>(capacity_);
        if (entries_.size() > keep) entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(keep));
    }

    std::optional<V> value(std::string_view key) const {
        const std::string k = detail::canonicalKey(key);
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->first == k) return it->second;
        }
        return std::nullopt;
    }

private:
    std::int64_t capacity_ = 0;
    std::vector<std::pair<std::string, V>> entries_;  // oldest first; keys in canonical (NFC) form
};

enum class CaptureMode { screenshot, record };

}  // namespace qel

template <>
struct qel::RawValues<qel::CaptureMode> {
    static constexpr std::string_view name = "CaptureMode";
    static constexpr auto entries =
        std::to_array<RawEntry<CaptureMode>>({{CaptureMode::screenshot, "screenshot"}, {CaptureMode::record, "record"}});
};
