#pragma once
// The paragraphs a person picked over a text capture (indices into its layout) and the anchor an
// extending click measures from; what a run reads (picked paragraphs ascending, else every available
// one) and the scope it reports. `available` is always the set of indices that may be picked now.

#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include "Bridge/Wire/CaptureTextEvents.h"
#include "CaptureText/CaptureTextLayout.h"

namespace qel {

struct CaptureTextScope {
    enum class Kind { picked, all, screenshot };
    Kind kind = Kind::all;
    std::size_t count = 0;
    // The scope as a run event reports it: a whole screenshot reads as all paragraphs.
    CaptureTextRunEvent::Scope bridge() const {
        return kind == Kind::picked ? CaptureTextRunEvent::Scope::picked : CaptureTextRunEvent::Scope::all;
    }
    friend bool operator==(const CaptureTextScope&, const CaptureTextScope&) = default;
};

struct CaptureTextPicks {
    enum class Click { only, toggle, extend };

    std::set<std::size_t> picked;
    std::optional<std::size_t> anchor;

    void click(std::size_t index, Click click, const CaptureTextLayout& layout, const std::set<std::size_t>& available);
    static CaptureTextPicks marquee(const std::vector<std::size_t>& indices, const CaptureTextPicks& over, bool adding,
                                    const std::set<std::size_t>& available);
    void selectAll(const std::set<std::size_t>& available);
    void clear();
    CaptureTextPicks filtered(const std::set<std::size_t>& available) const;
    // The picks carried to a new recognition: a paragraph follows the one with exactly its text whose
    // box overlaps its old box the most (earliest on a tie).
    CaptureTextPicks revalidated(const CaptureTextLayout& from, const CaptureTextLayout& to,
                                 const std::set<std::size_t>& available) const;
    std::vector<std::size_t> reading(const std::vector<std::size_t>& available) const;
    CaptureTextScope scope(const std::vector<std::size_t>& available) const;

    friend bool operator==(const CaptureTextPicks&, const CaptureTextPicks&) = default;
};

}  // namespace qel
