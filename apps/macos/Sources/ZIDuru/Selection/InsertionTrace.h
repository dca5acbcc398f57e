#pragma once
// Showing where written text landed: an insertion's span of positions in the field, its line breaks and
// an anchor on its last visible character; merging insertions; per-line slices (the last six are
// washed); which rectangles read back are believable; and the area the wash may cover. Positions are
// UTF-16 units of the field's text, except that CR LF counts as one.
// The queue lets insertions keep arriving while the geometry of an earlier one is read: those that
// arrive meanwhile merge into one pending run, at most one read is in flight, and `close` comes once.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "platform/geometry/Geometry.h"

namespace qel {

namespace InsertionTrace {

inline constexpr std::size_t maxWashLines = 6;
inline constexpr double maxLineHeight = 120;
inline constexpr double fieldSlack = 8;

struct Span {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::int64_t end() const;  // saturates instead of overflowing
    friend bool operator==(const Span&, const Span&) = default;
};

std::optional<Span> anchor(std::string_view text, std::int64_t endingAt);

struct Run {
    Span span;
    std::optional<Span> anchor;
    std::set<std::int64_t> breaks;

    Run() = default;
    Run(std::string_view text, std::int64_t from, std::int64_t to);

    // The span without trailing inserted line breaks; none when nothing else is left.
    std::optional<Span> trimmed() const;
    void merge(const Run& other);
    friend bool operator==(const Run&, const Run&) = default;
};

std::vector<Span> slices(Span span, std::span<const Span> lines);
bool admits(const geometry::Rect& rect, const std::optional<geometry::Rect>& field);
bool spansLines(const geometry::Rect& rect, double lineHeight);
std::optional<geometry::Rect> coverage(const std::optional<geometry::Rect>& field, const geometry::Rect& first,
                                       const geometry::Rect& display, double margin);

}  // namespace InsertionTrace

class InsertionTraceQueue {
public:
    struct Step {
        enum class Kind { read, close, wait };
        Kind kind = Kind::wait;
        std::optional<InsertionTrace::Run> run;  // for `read`
        static Step read(InsertionTrace::Run run) { return {Kind::read, std::move(run)}; }
        static Step close() { return {Kind::close, std::nullopt}; }
        static Step wait() { return {Kind::wait, std::nullopt}; }
        friend bool operator==(const Step&, const Step&) = default;
    };

    Step add(InsertionTrace::Run run);
    Step readDone();
    Step finish();

    std::optional<InsertionTrace::Run> pending;
    bool reading = false;
    bool finished = false;
    bool closed = false;
    friend bool operator==(const InsertionTraceQueue&, const InsertionTraceQueue&) = default;

private:
    Step takePending();
};

}  // namespace qel
