#pragma once
// Small values of the answer area's view: the fades at the edges of the scrolled answer text, and how
// an answer may be written into the application the user came from, with the key hints for it.

#include <string>
#include <optional>

#include "Bridge/Wire/TextWriteCalls.h"

namespace qel {

struct AnswerOverflow {
    static constexpr double tolerance = 0.5;  // overflow that still counts as none
    static constexpr double fadeHeight = 16;
    bool top = false;     // content is hidden above
    bool bottom = false;  // content is hidden below

    AnswerOverflow() = default;
    AnswerOverflow(bool top, bool bottom) : top(top), bottom(bottom) {}
    // The text rests at its top when offset = -insetTop.
    AnswerOverflow(double offset, double content, double container, double insetTop, double insetBottom);

    struct Fades {
        double top = 0;
        double bottom = 0;
        friend bool operator==(const Fades&, const Fades&) = default;
    };
    // Full fades from 32 points up; below that the height is shared, the hidden edge first.
    Fades fadeLengths(double height) const;
    friend bool operator==(const AnswerOverflow&, const AnswerOverflow&) = default;
};

struct AnswerWriteOffer {
    enum class Key { primary, insert };
    using Mode = TextWriteParams::Mode;
    std::string app;
    bool replaces = false;  // the user had text selected there

    Mode primary() const { return replaces ? Mode::selection : Mode::cursor; }
    Mode insert() const { return replaces ? Mode::afterSelection : Mode::cursor; }
    // Without a selection there is no second write action.
    std::optional<Mode> write(Key key) const;
    bool offers(Mode mode) const;
    // "⌘↩" for the primary mode, "⌥⌘↩" for any other.
    std::string keys(Mode mode) const;
    friend bool operator==(const AnswerWriteOffer&, const AnswerWriteOffer&) = default;
};

}  // namespace qel
