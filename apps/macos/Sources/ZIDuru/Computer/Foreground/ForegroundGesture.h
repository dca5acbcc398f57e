#pragma once
// What one foreground step does (a click, a drag, a focus, a key chord, typed text), and the cutting of
// typed text into pieces the host types one after another. Pure values; the host performs the gestures.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/KeyNames.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct ForegroundGesture {
    struct Click {
        geometry::Point point;
        std::int64_t count = 1;  // 2 is a double click
        friend bool operator==(const Click&, const Click&) = default;
    };
    struct Drag {
        geometry::Point from;
        geometry::Point to;
        friend bool operator==(const Drag&, const Drag&) = default;
    };
    struct Focus {
        std::string element;  // the reference of the element to focus
        std::optional<geometry::Point> fallback;
        friend bool operator==(const Focus&, const Focus&) = default;
    };
    struct Chord {
        ComputerKeyName key = ComputerKeyName::return_;
        std::vector<ComputerModifier> modifiers;  // in the order given
        friend bool operator==(const Chord&, const Chord&) = default;
    };
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };

    std::variant<Click, Drag, Focus, Chord, Text> value;

    static ForegroundGesture click(geometry::Point point, std::int64_t count) { return {Click{point, count}}; }
    static ForegroundGesture drag(geometry::Point from, geometry::Point to) { return {Drag{from, to}}; }
    static ForegroundGesture focus(std::string element, std::optional<geometry::Point> fallback = std::nullopt) {
        return {Focus{std::move(element), fallback}};
    }
    static ForegroundGesture chord(ComputerKeyName key, std::vector<ComputerModifier> modifiers = {}) {
        return {Chord{key, std::move(modifiers)}};
    }
    static ForegroundGesture text(std::string text) { return {Text{std::move(text)}}; }

    // The click's point, or the drag's from and to; empty otherwise (a focus fallback is not included).
    std::vector<geometry::Point> points() const;
    bool usesKeyboard() const;
    // Whether the gesture may move the keyboard focus: clicks and focuses, the return key, and text
    // with a newline in it.
    bool movesFocus() const;
    // Whether it produces characters in the focused field: text, and a one-character or space key with
    // no modifier but shift and option.
    bool composes() const;
    // A short English phrase for evidence sentences; none for a focus.
    std::optional<std::string> summary() const;

    friend bool operator==(const ForegroundGesture&, const ForegroundGesture&) = default;
};

// Typed text in pieces: every newline alone (typed as the return key), the characters between cut into
// runs of at most `maxUnits` UTF-16 units. A character is never split, so a single character longer
// than that is a piece of its own; no piece is empty.
namespace ForegroundText {

inline constexpr std::size_t maxUnits = 64;

struct Piece {
    struct Newline {
        friend bool operator==(const Newline&, const Newline&) = default;
    };
    std::variant<std::string, Newline> value;

    static Piece characters(std::string text) { return {std::move(text)}; }
    static Piece newline() { return {Newline{}}; }
    bool isNewline() const { return std::holds_alternative<Newline>(value); }
    friend bool operator==(const Piece&, const Piece&) = default;
};

std::vector<Piece> pieces(std::string_view text);

// U+000A to U+000D, U+0085, U+2028 and U+2029: a character that begins with one of these is a newline.
bool isNewlineScalar(char32_t scalar);

}  // namespace ForegroundText

}  // namespace qel
