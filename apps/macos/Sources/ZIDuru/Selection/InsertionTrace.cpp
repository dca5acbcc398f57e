/*
 * Tracks inserted text as spans of text positions, and picks the line slices, rectangles and area
 * that qualify for tracing it. A Run records where text went, its last visible character and its
 * line breaks. InsertionTraceQueue lets one read go on at a time: runs added meanwhile merge into
 * one pending run, readDone must follow each read to release the next, and finish closes the queue
 * once nothing is left.
 */
#include "Selection/InsertionTrace.h"

#include <algorithm>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {
namespace InsertionTrace {
namespace {

// Saturates instead of overflowing; an overflow can only go in the direction of b, so its sign
// picks the limit.
std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) return b > 0 ? INT64_MAX : INT64_MIN;
    return out;
}
std::int64_t sub(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? INT64_MAX : INT64_MIN;
    return out;
}

// Looks at the first scalar, so a CR LF pair, which is one grapheme, counts as a break.
bool isLineBreak(std::string_view character) {
    const std::u32string scalars = text::toScalars(character);
    if (scalars.empty()) return false;
    const char32_t c = scalars.front();
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// CR LF advances by one position although it has two UTF-16 units: in "a\r\nb" from 10, a is at
// 10, the break at 11 and b at 12.
std::int64_t width(std::string_view character) {
    if (character == "\r\n") return 1;
    return static_cast<std::int64_t>(text::utf16Length(character));
}

}  // namespace

std::int64_t Span::end() const { return add(location, length); }

// Finds the last character that is not a line break by walking back from the end. For "ab\n"
// ending at 13 the trail is 1, so b gets location 11 and length 1. None for empty text or breaks
// alone.
std::optional<Span> anchor(std::string_view text, std::int64_t endingAt) {
    const auto characters = text::graphemes(text);
    std::int64_t trail = 0;
    for (auto it = characters.rbegin(); it != characters.rend(); ++it) {
        if (isLineBreak(*it)) {
            trail = add(trail, width(*it));
            continue;
        }
        const auto w = static_cast<std::int64_t>(text::utf16Length(*it));
        return Span{sub(sub(endingAt, trail), w), w};
    }
    return std::nullopt;
}

// An end before the start gives length 0 rather than a negative one.
Run::Run(std::string_view text, std::int64_t from, std::int64_t to)
    : span{from, std::max<std::int64_t>(sub(to, from), 0)}, anchor(InsertionTrace::anchor(text, to)) {
    std::int64_t position = from;
    for (const auto& character : text::graphemes(text)) {
        if (isLineBreak(character)) breaks.insert(position);
        position = add(position, width(character));
    }
}

// Drops trailing breaks: "ab\n" at 10 to 13 has a break at 12, so length 3 becomes 2. None when
// nothing remains.
std::optional<Span> Run::trimmed() const {
    Span out = span;
    while (out.length > 0 && breaks.contains(add(out.location, out.length - 1))) --out.length;
    if (out.length <= 0) return std::nullopt;
    return out;
}

// The span grows to cover both runs and the gap between them: 10 to 13 and 20 to 22 give 10 to 22.
// The other run's anchor wins, unless it has none.
void Run::merge(const Run& other) {
    const std::int64_t location = std::min(span.location, other.span.location);
    const std::int64_t end = std::max(span.end(), other.span.end());
    span = Span{location, sub(end, location)};
    if (other.anchor) anchor = other.anchor;
    breaks.insert(other.breaks.begin(), other.breaks.end());
}

std::vector<Span> slices(Span span, std::span<const Span> lines) {
    std::vector<Span> out;
    for (const auto& line : lines) {
        const std::int64_t start = std::max(span.location, line.location);
        const std::int64_t end = std::min(span.end(), line.end());
        if (end > start) out.push_back(Span{start, sub(end, start)});
    }
    // Keeps the last slices when there are too many.
    if (out.size() > maxWashLines) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(maxWashLines));
    return out;
}

bool admits(const geometry::Rect& rect, const std::optional<geometry::Rect>& field) {
    if (rect.isNull() || rect.isInfinite()) return false;
    const double height = rect.height();
    // Written as a negation so that a NaN height is refused too.
    if (!(height > 1) || height > maxLineHeight) return false;
    if (rect.origin.x == 0 && rect.origin.y == 0) return false;
    // A missing or empty field cannot rule a rectangle out.
    if (!field || field->isNull() || field->width() == 0 || field->height() == 0) return true;
    return rect.intersects(field->insetBy(-fieldSlack, -fieldSlack));
}

bool spansLines(const geometry::Rect& rect, double lineHeight) { return rect.height() > 1.5 * lineHeight; }

// Field and first rectangle together, widened by the margin, when they meet within the slack;
// otherwise the whole display. The result is clipped to the display, and none if nothing is left.
std::optional<geometry::Rect> coverage(const std::optional<geometry::Rect>& field, const geometry::Rect& first,
                                       const geometry::Rect& display, double margin) {
    geometry::Rect area = display;
    const bool fieldEmpty = !field || field->isNull() || field->width() == 0 || field->height() == 0;
    if (!fieldEmpty && field->insetBy(-fieldSlack, -fieldSlack).intersects(first)) {
        area = field->unionWith(first).insetBy(-margin, -margin);
    }
    const geometry::Rect out = area.intersection(display);
    if (out.isNull() || out.width() == 0 || out.height() == 0) return std::nullopt;
    return out;
}

}  // namespace InsertionTrace

// Needs a pending run. Marks the read as going on before handing the run over, so later runs wait.
InsertionTraceQueue::Step InsertionTraceQueue::takePending() {
    InsertionTrace::Run run = std::move(*pending);
    pending.reset();
    reading = true;
    return Step::read(std::move(run));
}

// Runs are still taken after finish, as long as the queue has not closed.
InsertionTraceQueue::Step InsertionTraceQueue::add(InsertionTrace::Run run) {
    if (closed) return Step::wait();
    if (pending) {
        pending->merge(run);
    } else {
        pending = std::move(run);
    }
    if (!reading) return takePending();
    return Step::wait();
}

// A pending run goes before closing, so runs added during the last read are not lost.
InsertionTraceQueue::Step InsertionTraceQueue::readDone() {
    reading = false;
    if (!closed && pending) return takePending();
    if (!closed && finished) {
        closed = true;
        return Step::close();
    }
    return Step::wait();
}

// During a read the closing is left to readDone; a repeated call after closing answers wait.
InsertionTraceQueue::Step InsertionTraceQueue::finish() {
    finished = true;
    if (reading || closed) return Step::wait();
    if (pending) return takePending();
    closed = true;
    return Step::close();
}

}  // namespace qel
