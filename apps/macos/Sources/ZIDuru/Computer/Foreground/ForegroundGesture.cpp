/*
 * Answers questions about a foreground gesture from the alternative its variant holds: where it
 * points, whether it uses the keyboard, moves focus or may compose text, and how to describe it in
 * a few words. ForegroundText splits text into runs and newlines; movesFocus() uses the same
 * newline test, so both agree on what a line break is.
 */
#include "Computer/Foreground/ForegroundGesture.h"

#include "platform/text/Characters.h"
#include "platform/text/Text.h"

namespace qel {

namespace {

// Merges several lambdas into one visitor. std::visit then fails to compile if an alternative of
// the gesture has no matching lambda.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

char32_t firstScalar(std::string_view character) {
    const std::u32string s = text::toScalars(character);
    // Zero stands for an empty character; it is not a newline scalar, so callers need no separate
    // check.
    return s.empty() ? 0 : s.front();
}

}  // namespace

std::vector<geometry::Point> ForegroundGesture::points() const {
    if (const auto* c = std::get_if<Click>(&value)) return {c->point};
    if (const auto* d = std::get_if<Drag>(&value)) return {d->from, d->to};
    return {};
}

bool ForegroundGesture::usesKeyboard() const {
    return std::holds_alternative<Chord>(value) || std::holds_alternative<Text>(value);
}

bool ForegroundGesture::movesFocus() const {
    return std::visit(Overloaded{
                          [](const Click&) { return true; },
                          [](const Drag&) { return false; },
                          [](const Focus&) { return true; },
                          [](const Chord& c) { return c.key == ComputerKeyName::return_; },
                          [](const Text& t) {
                              for (const std::string& character : text::graphemes(t.text)) {
                                  if (ForegroundText::isNewlineScalar(firstScalar(character))) return true;
                              }
                              return false;
                          },
                      },
                      value);
}

bool ForegroundGesture::composes() const {
    if (std::holds_alternative<Text>(value)) return true;
    const auto* c = std::get_if<Chord>(&value);
    if (c == nullptr) return false;
    // Only a character key or space can compose, and only with shift, option or no modifier at
    // all. One other modifier is enough to rule it out.
    if (!isCharacter(c->key) && c->key != ComputerKeyName::space) return false;
    for (const ComputerModifier m : c->modifiers) {
        if (m != ComputerModifier::shift && m != ComputerModifier::option) return false;
    }
    return true;
}

std::optional<std::string> ForegroundGesture::summary() const {
    // A focus gesture has no summary. For text only the number of characters is given, not the
    // text itself: "ab" reads "type 2 characters".
    return std::visit(Overloaded{
                          [](const Click& c) -> std::optional<std::string> {
                              return c.count == 2 ? "double-click" : "click";
                          },
                          [](const Drag&) -> std::optional<std::string> { return "drag"; },
                          [](const Focus&) -> std::optional<std::string> { return std::nullopt; },
                          [](const Chord& c) -> std::optional<std::string> {
                              std::string keys;
                              for (const ComputerModifier m : c.modifiers) {
                                  keys += rawValue(m);
                                  keys += "+";
                              }
                              keys += rawValue(c.key);
                              return "press " + keys;
                          },
                          [](const Text& t) -> std::optional<std::string> {
                              const std::size_t n = text::graphemeCount(t.text);
                              return "type " + std::to_string(n) + " character" + (n == 1 ? "" : "s");
                          },
                      },
                      value);
}

namespace ForegroundText {

bool isNewlineScalar(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// Walks the text by whole characters, so a piece never ends inside one. Line breaks become pieces
// of their own: "a", two line feeds and "b" give characters, newline, newline, characters. Empty
// text gives no pieces.
std::vector<Piece> pieces(std::string_view text) {
    std::vector<Piece> out;
    std::string run;
    std::size_t units = 0;
    const auto flush = [&] {
        if (run.empty()) return;
        out.push_back(Piece::characters(std::move(run)));
        // The moved-from string has no specified content, so it is cleared before the next run is
        // collected.
        run.clear();
        units = 0;
    };
    for (std::string& character : text::graphemes(text)) {
        // A carriage return with its line feed is one character, so the first scalar suffices and
        // the pair gives one newline.
        if (isNewlineScalar(firstScalar(character))) {
            flush();
            out.push_back(Piece::newline());
            continue;
        }
        const std::size_t u = text::utf16Length(character);
        // The limit counts UTF-16 units, so an emoji of two units starts a new run when only one
        // unit is left. A single character longer than the limit still goes out whole, as its own
        // piece.
        if (!run.empty() && units + u > maxUnits) flush();
        run += character;
        units += u;
    }
    flush();
    return out;
}

}  // namespace ForegroundText

}  // namespace qel
