#pragma once
// The paragraphs of recognised text on one capture, in reading order. A paragraph's position in the
// layout is its index everywhere in text capture; its `readingKey` (box and text) is its identity
// across layouts and runs. Text positions count characters (extended grapheme clusters).
// `CaptureTextGrouping::paragraphs` turns recognised boxes into paragraphs: rows of one baseline,
// lines that continue a paragraph, list items apart, then columns and bands in reading order.

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Capture/ScreenContext.h"

namespace qel {

struct CaptureTextParagraph {
    struct Line {
        std::string text;
        Rect box;
        std::size_t rangeStart = 0;  // the characters of the paragraph's text this line supplied
        std::size_t rangeEnd = 0;
        friend bool operator==(const Line& a, const Line& b);
    };

    std::vector<Line> lines;
    std::string text;
    Rect box = Rect::null();

    CaptureTextParagraph() = default;
    // Texts joined by one space, none where either side of the junction is CJK or a text is empty.
    explicit CaptureTextParagraph(const std::vector<std::pair<std::string, Rect>>& lines);

    // The median line height (upper middle for an even count); 0 without lines.
    double lineHeight() const;
    // "minX,minY,width,height|text" of the standardized box, numbers in the platform's double form
    // ("12.0", "0.5", "103.25").
    std::string readingKey() const;

    // The first scalar of the character lies in a CJK block.
    static bool isCJK(std::string_view character);
    static bool joinsTight(std::string_view a, std::string_view b);

    friend bool operator==(const CaptureTextParagraph& a, const CaptureTextParagraph& b);
};

// The platform's text of a double: shortest round trip, integral values with ".0".
std::string doubleText(double value);

class CaptureTextLayout {
public:
    CaptureTextLayout() = default;
    explicit CaptureTextLayout(std::vector<CaptureTextParagraph> paragraphs);
    // The grouping's paragraphs of these boxes.
    static CaptureTextLayout fromLines(const std::vector<ScreenContext::TextBox>& boxes);

    // A closed range of paragraph indices, lower...upper, both ends included.
    struct ClosedRange {
        std::size_t lower = 0;
        std::size_t upper = 0;
        bool contains(std::size_t index) const { return lower <= index && index <= upper; }
        friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
    };

    // The half-open indices 0..<end, iterable. Written out because clang 14 cannot read libstdc++ 12's iota_view.
    struct Indices {
        struct Iterator {
            std::size_t index = 0;
            std::size_t operator*() const { return index; }
            Iterator& operator++() {
                ++index;
                return *this;
            }
            friend bool operator==(const Iterator&, const Iterator&) = default;
        };
        std::size_t end_ = 0;
        Iterator begin() const { return {0}; }
        Iterator end() const { return {end_}; }
        std::size_t size() const { return end_; }
        bool empty() const { return end_ == 0; }
    };

    const std::vector<CaptureTextParagraph>& paragraphs() const { return paragraphs_; }
    bool isEmpty() const { return paragraphs_.empty(); }
    std::size_t count() const { return paragraphs_.size(); }
    // The valid indices, 0 up to the count (half-open).
    Indices indices() const { return {count()}; }
    // From the smaller of the two indices to the larger; the indices need not be valid.
    static ClosedRange range(std::size_t from, std::size_t to) { return {std::min(from, to), std::max(from, to)}; }
    const CaptureTextParagraph& operator[](std::size_t index) const { return paragraphs_.at(index); }

    // The index stored for the paragraph's reading key (the first of equal paragraphs).
    std::optional<std::size_t> indexOf(const CaptureTextParagraph& paragraph) const;
    // A line under the point (grown by slack) first; else the smallest paragraph box under it.
    std::optional<std::size_t> paragraphAt(Point point, double slack) const;
    // Ascending indices of paragraphs with a line box meeting the rectangle (touching counts).
    std::vector<std::size_t> paragraphsTouching(const Rect& rect) const;
    // Indices of paragraphs with a line box overlapping a rectangle by a positive area.
    std::set<std::size_t> masked(const std::vector<Rect>& rects) const;
    std::vector<std::size_t> available(const std::vector<Rect>& hiding) const;
    // The texts of the valid indices, unique and ascending, joined by a blank line.
    std::string selection(const std::vector<std::size_t>& indices) const;

    friend bool operator==(const CaptureTextLayout& a, const CaptureTextLayout& b) { return a.paragraphs_ == b.paragraphs_; }

private:
    std::vector<CaptureTextParagraph> paragraphs_;
    std::map<std::string, std::size_t> positions_;  // by the NFC form of the reading key
};

namespace CaptureTextGrouping {
inline constexpr double kWordGap = 1;
inline constexpr double kLineGap = 0.8;
inline constexpr double kHeightRatio = 1.4;
inline constexpr double kEdgeSlack = 1.5;
inline constexpr double kColumnGap = 0.8;

std::vector<CaptureTextParagraph> paragraphs(const std::vector<ScreenContext::TextBox>& boxes);
// Whether the row's text begins with a list marker (bullet, dash and space, numbering, circled number).
bool startsWithItemMarker(std::string_view text);
}  // namespace CaptureTextGrouping

}  // namespace qel
