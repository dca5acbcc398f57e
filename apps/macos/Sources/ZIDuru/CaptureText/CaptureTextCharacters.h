#pragma once
// A character selection over a capture's recognised text: two carets (paragraph index, character
// offset), possibly in different paragraphs. Derives the covered part of each paragraph, the selected
// text and the highlight rectangles. Hidden paragraphs are left out through the set of available
// indices the caller passes; a selection across them is not split. Offsets count characters
// (extended grapheme clusters); negative offsets count as 0, offsets past a text as its end.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CaptureText/CaptureTextGlyphs.h"
#include "CaptureText/CaptureTextLayout.h"

namespace qel {

struct CaptureTextCaret {
    std::int64_t paragraph = 0;
    std::int64_t offset = 0;
    friend auto operator<=>(const CaptureTextCaret&, const CaptureTextCaret&) = default;
};

// The caret nearest the point: the line of an available paragraph nearest vertically, then
// horizontally (the first on a tie), then its caret nearest the point's x (the earlier on a tie).
std::optional<CaptureTextCaret> caretAt(const CaptureTextLayout& layout, Point point, const CaptureTextGlyphs& glyphs,
                                        const std::set<std::size_t>& available);
// The first line of the paragraph whose box grown by `slack` holds the point.
std::optional<std::size_t> lineAt(const CaptureTextLayout& layout, Point point, std::int64_t paragraph, double slack);

struct CaptureTextCharacters {
    struct Part {
        std::size_t paragraph = 0;
        std::size_t from = 0;  // half-open character range of the paragraph's text
        std::size_t to = 0;
        friend bool operator==(const Part&, const Part&) = default;
    };

    CaptureTextCaret anchor;
    CaptureTextCaret focus;

    CaptureTextCaret lower() const { return focus < anchor ? focus : anchor; }
    CaptureTextCaret upper() const { return focus < anchor ? anchor : focus; }
    bool isEmpty() const { return anchor == focus; }

    std::vector<Part> parts(const CaptureTextLayout& layout, const std::set<std::size_t>& available) const;
    std::vector<std::size_t> paragraphs(const CaptureTextLayout& layout, const std::set<std::size_t>& available) const;
    // The pieces joined by a blank line, as whole paragraphs are.
    std::string text(const CaptureTextLayout& layout, const std::set<std::size_t>& available) const;
    // One rectangle per covered line piece, at least 1 wide; separators between lines get none.
    std::vector<Rect> rects(const CaptureTextLayout& layout, const CaptureTextGlyphs& glyphs,
                            const std::set<std::size_t>& available) const;

    friend bool operator==(const CaptureTextCharacters&, const CaptureTextCharacters&) = default;
};

}  // namespace qel
