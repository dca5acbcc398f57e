#pragma once
// The values through which the shell, the scrolling capture and the long-screenshot card talk about one
// long screenshot: the finished image and its recognised lines, the band the user keeps with its markup,
// the questions asked about it, the card's events, the live progress and status of a capture, and the
// cutting of a tall image into the pages it is read in. Plain values compared exactly, field by field
// (rectangles by their stored origin and size); nothing here fails or does I/O.
//
// Rectangles and band edges are points of the long image: origin at its top-left, y growing downward;
// a band [top, bottom) is half-open.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Capture/AnnotationDocument.h"
#include "CaptureText/CaptureTextLayout.h"
#include "platform/geometry/Geometry.h"
#include "platform/time/Time.h"

namespace qel {

enum class LongScreenshotAvailability { available, checking, notScrollable, spansDisplays };
enum class LongScreenshotDirection { up, down };
enum class LongScreenshotTail { none, excluded, included };
enum class LongScreenshotAutoScrollStart { started, needsPermission, atLimit };

// up <-> down. A movement or request toward `down` reveals content further down the page.
constexpr LongScreenshotDirection opposite(LongScreenshotDirection d) {
    return d == LongScreenshotDirection::up ? LongScreenshotDirection::down : LongScreenshotDirection::up;
}

// A half-open run of pixel rows, lower ..< upper.
struct LongScreenshotRowRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    std::int64_t count() const { return upper - lower; }
    bool contains(std::int64_t row) const { return lower <= row && row < upper; }
    friend bool operator==(const LongScreenshotRowRange&, const LongScreenshotRowRange&) = default;
};

// Stands for the platform's bitmap: its pixel size only.
struct ImageRef {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

struct LongScreenshotImage {
    ImageRef image;
    double scale = 1;  // pixels per point
    std::optional<std::string> appName;
    std::optional<std::string> windowTitle;
    time::Instant capturedAt;
    double screenHeight = 0;  // one screenful, in points

    // Pixel width and height divided by `scale`, in floating point.
    geometry::Size pointSize() const;

    friend bool operator==(const LongScreenshotImage&, const LongScreenshotImage&) = default;
};

struct LongScreenshotLine {
    std::string text;
    Rect box;
    friend bool operator==(const LongScreenshotLine& a, const LongScreenshotLine& b);
};

struct LongScreenshotCardSource {
    std::string id;
    LongScreenshotImage shot;
    std::vector<LongScreenshotLine> lines;
    std::vector<SensitiveText::Box> sensitive;
    std::optional<std::string> saveFolder;

    // Every line as a text box, grouped into paragraphs over the whole image.
    CaptureTextLayout paragraphs() const;

    friend bool operator==(const LongScreenshotCardSource& a, const LongScreenshotCardSource& b);
};

// The band of the image the user keeps, with the markup drawn on it.
struct LongScreenshotKept {
    double top = 0;
    double bottom = 0;  // exclusive
    AnnotationDocument annotations;

    double height() const { return bottom - top; }
    // The rectangle's vertical centre lies in [top, bottom).
    bool keeps(const Rect& rect) const;
    // Any vertical overlap; touching edges do not count.
    bool touches(const Rect& rect) const;

    // The areas the markup's mosaics hide, over the whole document, in document order.
    std::vector<Rect> redactedAreas() const;
    // Some hidden area overlaps the band vertically.
    bool redacts() const;
    // Equal for two bands exactly when their rounded edges and their markup (ids and corner radii aside)
    // are equal.
    std::vector<std::int64_t> askKey() const;
    // Ascending indexes of the layout's paragraphs that no mask hides and whose lines all lie in the band.
    std::vector<std::size_t> available(const CaptureTextLayout& layout) const;

    friend bool operator==(const LongScreenshotKept&, const LongScreenshotKept&) = default;
};

// A question asked about a kept band; `replacing` names the ask it regenerates.
struct LongScreenshotAsk {
    using Range = LongScreenshotKept;

    std::string id;
    std::string question;
    LongScreenshotKept kept;
    std::optional<std::string> replacing;

    LongScreenshotAsk() = default;
    LongScreenshotAsk(std::string id, std::string question, LongScreenshotKept range,
                      std::optional<std::string> replacing = std::nullopt)
        : id(std::move(id)), question(std::move(question)), kept(std::move(range)), replacing(std::move(replacing)) {}

    const LongScreenshotKept& range() const { return kept; }

    friend bool operator==(const LongScreenshotAsk&, const LongScreenshotAsk&) = default;
};

// What the card reports to the shell.
struct LongScreenshotCardEvent {
    struct Ask {
        LongScreenshotAsk ask;
        friend bool operator==(const Ask&, const Ask&) = default;
    };
    struct StopAnswer {
        std::string id;
        friend bool operator==(const StopAnswer&, const StopAnswer&) = default;
    };
    struct Regenerate {
        LongScreenshotAsk ask;
        friend bool operator==(const Regenerate&, const Regenerate&) = default;
    };
    struct OpenAnswer {
        std::string id;
        friend bool operator==(const OpenAnswer&, const OpenAnswer&) = default;
    };
    struct Save {
        LongScreenshotKept kept;
        friend bool operator==(const Save&, const Save&) = default;
    };
    struct Copy {
        LongScreenshotKept kept;
        friend bool operator==(const Copy&, const Copy&) = default;
    };
    struct Attach {
        LongScreenshotKept kept;
        friend bool operator==(const Attach&, const Attach&) = default;
    };
    struct Close {
        friend bool operator==(const Close&, const Close&) = default;
    };

    std::variant<Ask, StopAnswer, Regenerate, OpenAnswer, Save, Copy, Attach, Close> value;

    friend bool operator==(const LongScreenshotCardEvent&, const LongScreenshotCardEvent&) = default;
};

// The area a capture scrolls; `verticalValue` is its scroll value as read, none when unknown.
struct LongScreenshotScrollArea {
    Rect frame;
    std::optional<double> verticalValue;
    // The frames as rectangles (standardized), and the values.
    friend bool operator==(const LongScreenshotScrollArea& a, const LongScreenshotScrollArea& b);
};

// A closed range of points.
struct LongScreenshotSpan {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const LongScreenshotSpan&, const LongScreenshotSpan&) = default;
};

struct LongScreenshotProgress {
    double height = 0;   // stitched so far, points
    double screens = 0;  // the same in screenfuls
    std::optional<LongScreenshotDirection> lost;
    bool reachedEnd = false;
    bool reachedStart = false;
    bool reachedLimit = false;
    std::optional<LongScreenshotSpan> view;
    bool scrolled = false;
    bool autoScrolling = false;
    LongScreenshotTail tail = LongScreenshotTail::none;
    friend bool operator==(const LongScreenshotProgress&, const LongScreenshotProgress&) = default;
};

// Status line of the capture chrome; `tail` belongs to `end` only.
struct LongScreenshotMessage {
    enum class Kind { end, start, lost, needsPermission, limit };
    Kind kind = Kind::start;
    LongScreenshotTail tail = LongScreenshotTail::none;

    static LongScreenshotMessage end(LongScreenshotTail tail) { return {Kind::end, tail}; }
    static LongScreenshotMessage start() { return {Kind::start, LongScreenshotTail::none}; }
    static LongScreenshotMessage lost() { return {Kind::lost, LongScreenshotTail::none}; }
    static LongScreenshotMessage needsPermission() { return {Kind::needsPermission, LongScreenshotTail::none}; }
    static LongScreenshotMessage limit() { return {Kind::limit, LongScreenshotTail::none}; }

    friend bool operator==(const LongScreenshotMessage& a, const LongScreenshotMessage& b) {
        return a.kind == b.kind && (a.kind != Kind::end || a.tail == b.tail);
    }
};

// The pages a tall image is read in: at most `maxPages` runs of whole rows, equal up to one row,
// together covering every row once.
namespace LongScreenshotPages {
inline constexpr std::int64_t tileEdge = 1568;
inline constexpr std::int64_t maxPages = 8;
inline constexpr double minAspect = 2.0;

// Top to bottom; empty for a width or height below 1. An image less than twice as tall as wide is one page.
std::vector<LongScreenshotRowRange> rows(std::int64_t pixelWidth, std::int64_t pixelHeight);
}  // namespace LongScreenshotPages

}  // namespace qel
