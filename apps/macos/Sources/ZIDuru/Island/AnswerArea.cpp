/*
 * Works out which edges of scrolled text need a fade and how long each is, and picks the write
 * mode and key hint for an answer.
 */
#include "Island/AnswerArea.h"

#include <algorithm>

namespace qel {

AnswerOverflow::AnswerOverflow(double offset, double content, double container, double insetTop, double insetBottom) {
    const bool scrollable = content + insetTop + insetBottom - container > tolerance;
    top = scrollable && offset > tolerance - insetTop;
    bottom = scrollable && offset < content + insetBottom - container - tolerance;
}

AnswerOverflow::Fades AnswerOverflow::fadeLengths(double height) const {
    // Negative and NaN heights both become 0.
    const double h = height >= 0 ? height : 0;
    const double f = std::min(h, fadeHeight);
    if (h >= 2 * fadeHeight) return {fadeHeight, fadeHeight};
    if (top == bottom) return {h / 2, h / 2};
    // At height 20 with only the top hidden, the top gets 16 and the bottom the remaining 4.
    if (top) return {f, h - f};
    return {h - f, f};
}

std::optional<AnswerWriteOffer::Mode> AnswerWriteOffer::write(Key key) const {
    if (key == Key::primary) return primary();
    if (replaces) return Mode::afterSelection;
    return std::nullopt;
}

bool AnswerWriteOffer::offers(Mode mode) const { return mode == insert() || (replaces && mode == Mode::selection); }

std::string AnswerWriteOffer::keys(Mode mode) const { return mode == primary() ? "\u2318\u21A9" : "\u2325\u2318\u21A9"; }

}  // namespace qel
