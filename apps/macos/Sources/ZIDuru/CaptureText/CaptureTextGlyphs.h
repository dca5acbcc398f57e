#pragma once
// Glyph runs of a capture's text recognition (a text, its box and one box per character) turned into
// caret positions for one line: the x coordinates between its characters. When the runs do not
// reproduce the line's text exactly, the line's box is divided evenly. Characters are graphemes.

#include <optional>
#include <string>
#include <vector>

#include "CaptureText/CaptureTextLayout.h"

namespace qel {

struct CaptureTextGlyphs {
    struct Run {
        std::string text;
        Rect box;
        std::vector<Rect> characters;  // one per character of `text`; null where a character has none
    };
    std::vector<Run> runs;

    // n + 1 x coordinates for a line of n characters, never decreasing.
    std::vector<double> carets(const CaptureTextParagraph::Line& line) const;
};

}  // namespace qel
