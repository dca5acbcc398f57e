/*
 * Checks how a wanted text is matched against the texts a window shows. One table runs locate
 * through three grades of match, exact, whole words, then contained: the first grade with a hit
 * decides, and two hits in it are an ambiguity. The other tests pin the messages and error codes
 * of a failure, which locators count as text alone, and the yes-or-no check appears.
 */
#include "Computer/Native/NativeRecognizedText.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using TextFailure = NativeRecognizedText::Failure;

// Wraps plain texts as boxes with a default rectangle, so the outcome of a case rests on the texts
// and their order alone.
std::vector<ComputerTextBoxWire> boxes(std::vector<std::string> texts) {
    std::vector<ComputerTextBoxWire> out;
    for (auto& t : texts) out.push_back(ComputerTextBoxWire{t, ComputerRectWire{}, std::nullopt});
    return out;
}

TEST(NativeRecognizedText, GradedTests) {
    struct Case {
        const char* name;
        std::string wanted;
        std::vector<std::string> boxes;
        std::variant<std::string, TextFailure> expected;  // the picked box's text, or the failure
    };
    // The wanted "in" shows the grading: "Login" merely contains it while "Sign in" has it as a
    // word, so the word match wins and nothing is ambiguous. A wanted text of spaces finds
    // nothing, even with a box of the same spaces.
    const Case cases[] = {
        {"exact wins over the looser tests", "save", {"Save", "Save As\u2026", "Saved Searches"}, std::string("Save")},
        {"words: two whole-word matches are ambiguous", "save", {"Save As", "Save Changes"},
         TextFailure{TextFailure::Kind::ambiguous, "save", {"Save As", "Save Changes"}}},
        {"exact ignores white space and case", "Log in", {"LOGIN"}, std::string("LOGIN")},
        {"words pick a whole word", "in", {"Login", "Sign in"}, std::string("Sign in")},
        {"contained as a last resort", "ogi", {"Login", "Sign in"}, std::string("Login")},
        {"line breaks are white space", "sign\nin", {"Sign  in now"}, std::string("Sign  in now")},
        {"only spaces", "   ", {"   ", "x"}, TextFailure{TextFailure::Kind::notFound, "   ", {}}},
        {"nothing", "Quit", {"Save"}, TextFailure{TextFailure::Kind::notFound, "Quit", {}}},
    };
    for (const Case& c : cases) {
        const auto result = NativeRecognizedText::locate(c.wanted, boxes(c.boxes));
        if (const auto* text = std::get_if<std::string>(&c.expected)) {
            // ASSERT stops the test here, because std::get on the wrong alternative would throw
            // and hide the name of the case.
            ASSERT_TRUE(std::holds_alternative<ComputerTextBoxWire>(result)) << c.name;
            EXPECT_EQ(std::get<ComputerTextBoxWire>(result).text, *text) << c.name;
        } else {
            ASSERT_TRUE(std::holds_alternative<TextFailure>(result)) << c.name;
            EXPECT_EQ(std::get<TextFailure>(result), std::get<TextFailure>(c.expected)) << c.name;
        }
    }
}

TEST(NativeRecognizedText, Messages) {
    const TextFailure two{TextFailure::Kind::ambiguous, "save", {"Save As", "Save Changes"}};
    EXPECT_EQ(two.message(),
              "2 texts the window shows match \u201Csave\u201D equally: \u201CSave As\u201D, \u201CSave Changes\u201D. "
              "Nothing was sent; name the one you mean by more of its text.");
    EXPECT_EQ(two.code(), ComputerErrorCode::ambiguous);

    const std::string hundred(100, 'a');
    const TextFailure missing{TextFailure::Kind::notFound, hundred, {}};
    EXPECT_EQ(missing.message(), "No element of the observation holds \u201C" + std::string(80, 'a') +
                                     "\u2026\u201D, and the window shows no such text now; nothing was sent. Observe again.");
    EXPECT_EQ(missing.code(), ComputerErrorCode::notFound);
    // 80 characters exactly: no ellipsis; characters are graphemes, not bytes.
    std::string eighty;
    // An e plus a combining accent is 3 bytes and 2 code points but one character, so this text is
    // 240 bytes long and still within the 80.
    for (int i = 0; i < 80; ++i) eighty += "e\u0301";
    EXPECT_EQ(TextFailure({TextFailure::Kind::notFound, eighty, {}}).message().find("\u2026"), std::string::npos);

    std::vector<std::string> nine;
    // The message counts nine but its list stops after the sixth: the full stop right behind Item
    // 6 shows that nothing follows it.
    for (int i = 1; i <= 9; ++i) nine.push_back("Item " + std::to_string(i));
    const std::string many = TextFailure{TextFailure::Kind::ambiguous, "item", nine}.message();
    EXPECT_TRUE(many.starts_with("9 texts"));
    EXPECT_NE(many.find("\u201CItem 6\u201D."), std::string::npos);
    EXPECT_EQ(many.find("Item 7"), std::string::npos);
}

TEST(NativeRecognizedText, TextOnlyLocatorsAndAppearing) {
    EXPECT_EQ(NativeRecognizedText::text(ComputerLocatorWire::semantic({{}, {}, {}, {}, "OK"})),
              std::optional<std::string>("OK"));
    EXPECT_EQ(NativeRecognizedText::text(ComputerLocatorWire::semantic({"button", {}, {}, {}, "OK"})), std::nullopt);
    EXPECT_EQ(NativeRecognizedText::text(ComputerLocatorWire::ref("o.e1")), std::nullopt);

    EXPECT_TRUE(NativeRecognizedText::appears("Sign In", {"Please sign in", "x"}));
    EXPECT_FALSE(NativeRecognizedText::appears("logout", {"Please sign in"}));
    // A wanted text of white space alone does not appear, even where the shown text is blank too.
    EXPECT_FALSE(NativeRecognizedText::appears(" \n", {" "}));
}

}  // namespace
}  // namespace qel
