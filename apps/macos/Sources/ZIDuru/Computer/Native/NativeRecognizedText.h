#pragma once
// Picks the one box of recognized text that shows a wanted text, in graded tests that ignore case and
// white space: exact (the texts without white space are equal), words (the wanted words occur as whole
// consecutive words), contained (the text without white space contains it). The first test that
// collects anything decides; two or more boxes there are ambiguous. Failures say why nothing was sent.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/Captures.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/Locators.h"

namespace qel::NativeRecognizedText {

// The lower-cased text split at white space (line breaks included): the pieces joined with one space,
// and joined with nothing.
struct Form {
    std::string words;
    std::string compact;
    static Form of(std::string_view text);
    friend bool operator==(const Form&, const Form&) = default;
};

struct Failure {
    enum class Kind { notFound, ambiguous };
    Kind kind = Kind::notFound;
    std::string text;                     // as the caller gave it
    std::vector<std::string> candidates;  // ambiguous: the matching boxes' texts, in list order

    ComputerErrorCode code() const;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
};

using LocateResult = std::variant<ComputerTextBoxWire, Failure>;

// The text of a semantic locator that gives only a text; nothing for any other locator.
std::optional<std::string> text(const ComputerLocatorWire& locator);
LocateResult locate(std::string_view text, const std::vector<ComputerTextBoxWire>& boxes);
bool appears(std::string_view text, const std::vector<std::string>& texts);

}  // namespace qel::NativeRecognizedText
