#pragma once
// What the assistant is told about the screen: the front application, its window, the picked element
// and the recognised text in reading order, rendered as markdown of at most 12000 characters
// (graphemes), and the same without what the capture's mosaics hide. Pure values; nothing fails.
//
// Hidden areas are unit rectangles (fractions of the selection, 0..1 on both axes) and have their own
// type; recognised boxes come in the document's points and are converted with the selection size, so a
// box in the wrong unit can never pass the filter unnoticed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Capture/AnnotationDocument.h"

namespace qel {

// A rectangle in unit coordinates of a selection (the whole selection is 0,0 to 1,1).
struct UnitRect {
    Rect rect;
    // A rectangle in the selection's points as fractions of its size; none for an empty or non-finite size.
    static std::optional<UnitRect> fromPoints(const Rect& points, Size selection);
};

struct ScreenContext {
    static constexpr std::size_t kMaxCharacters = 12000;
    static constexpr std::string_view kTruncatedMarker = "\n[truncated]\n";

    struct Element {
        std::string role;
        std::optional<std::string> title;
        std::optional<std::string> value;
        std::optional<std::string> help;
        Element withoutText() const { return Element{role, {}, {}, {}}; }
        friend bool operator==(const Element&, const Element&) = default;
    };

    struct TextBox {
        std::string text;
        Rect box;  // y grows downward; the caller's unit
        std::optional<double> confidence;
    };

    std::optional<std::string> app;
    std::optional<std::string> window;
    std::optional<Element> element;
    std::vector<std::string> lines;

    friend bool operator==(const ScreenContext&, const ScreenContext&) = default;

    // "# Screen context" with the facts and the recognised lines; none when there is nothing to say.
    std::optional<std::string> markdown() const;

    // head + lines joined by line feeds + a line feed, kept within 12000 characters: whole lines while
    // they fit, then "\n[truncated]\n". A first line that does not fit is cut to fill the budget. A head
    // that leaves no room for a line and the marker (11987 characters or more) gives its first 12000
    // characters alone, without the marker.
    static std::string capped(std::string_view head, const std::vector<std::string>& lines);

    // One line per visual row, top to bottom; the boxes of a row left to right, joined by tabs.
    static std::vector<std::string> readingOrder(const std::vector<TextBox>& boxes);

    // The areas the document's mosaics and mosaic brushes hide, clipped to the selection canvas.
    static std::vector<UnitRect> redactedAreas(const AnnotationDocument& document, Size selection);

    // The boxes (in the selection's points) that overlap no hidden area by a positive area. With hidden
    // areas and a selection size that cannot convert, nothing is kept.
    static std::vector<TextBox> unredacted(const std::vector<TextBox>& boxes, Size selection,
                                           const std::vector<UnitRect>& hidden);

    // The context of the recognised boxes without hidden text; once anything is hidden, the app name,
    // the window title and the element's texts are left out (its role stays).
    static ScreenContext recognized(std::optional<std::string> app, std::optional<std::string> window,
                                    std::optional<Element> element, const std::vector<TextBox>& boxes, Size selection,
                                    const std::vector<UnitRect>& hidden);
};

}  // namespace qel
