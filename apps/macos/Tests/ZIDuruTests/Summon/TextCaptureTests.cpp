/*
 * Checks how captured text becomes either a text with its capture time or a named failure. A
 * selection is first stashed, which drops blank text, and is judged later by selection and
 * captureResult, which add the length limit and explain an empty stash. The clipboard and live
 * selection paths take the text and the panel's visibility together and settle everything in one
 * call.
 */
#include <gtest/gtest.h>

#include "Summon/TextCapture.h"
#include "platform/json/Record.h"

namespace qel {
namespace {

const time::Instant kAt{1767225903089};  // 2026-01-01T00:05:03.089Z
// The 89 milliseconds need a leading zero, so a stamp that dropped or failed to pad its fraction
// would not match.
const std::string kStamp = "2026-01-01T00:05:03.089Z";

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Flattens either outcome to one string, so a table row can state a text with its time or a
// failure's raw value in the same column.
std::string describe(const CaptureOutcome& o) {
    if (const auto* t = std::get_if<CapturedText>(&o)) return "text '" + t->text + "' at " + t->capturedAt;
    return std::string(rawValue(std::get<CaptureFailure>(o)));
}

TEST(TextCapture, HasContent) {
    struct Case {
        std::string text;
        bool expected;
    } cases[] = {
        {"", false},          {" \t\n\r", false},       {"\uFFFC", false},     {"\u200B", false},
        {"\uFEFF", false},    {"\u2060\uFE0F", false}, {"\u00AD\u0085", false}, {"\u3000\u2028", false},
        {"a", true},          {"😀", true},            {"  \u200Bx ", true},   {"\uFFFC.", true},
    };
    for (const auto& c : cases) EXPECT_EQ(TextCapture::hasContent(c.text), c.expected) << c.text;
}

TEST(TextCapture, StashAndSelection) {
    EXPECT_EQ(TextCapture::stash(std::nullopt, kAt), std::nullopt);
    EXPECT_EQ(TextCapture::stash(" \u200B ", kAt), std::nullopt);
    const auto word = TextCapture::stash(" word ", kAt);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->text, " word ");  // surrounding blanks stay
    EXPECT_EQ(word->capturedAt, kStamp);

    // Each emoji is one code point but two UTF-16 units and four UTF-8 bytes. A limit counted in
    // bytes would refuse this text, and one counted in code points would let the longer one
    // through.
    const auto atLimit = TextCapture::stash(repeat("😀", 50000), kAt);  // 100000 UTF-16 units
    const auto overLimit = TextCapture::stash(repeat("😀", 50000) + "a", kAt);
    ASSERT_TRUE(atLimit);
    ASSERT_TRUE(overLimit);  // no limit when stashing
    struct Case {
        const char* name;
        std::optional<CapturedText> stash;
        bool trusted;
        std::string selection;
        std::string result;
    } cases[] = {
        {"a stash is the input, with the stash's time", word, false, "text ' word ' at " + kStamp,
         R"({"ok":true,"text":" word ","capturedAt":")" + kStamp + "\"}"},
        {"100000 units are accepted", atLimit, true, "", R"("ok":true)"},
        {"100001 units are refused", overLimit, true, "selectionTooLong", R"({"ok":false,"reason":"tooLong"})"},
        {"nothing stashed, trusted", std::nullopt, true, "noSelection", R"({"ok":false,"reason":"noSelection"})"},
        {"nothing stashed, not trusted", std::nullopt, false, "accessibilityNotTrusted", R"({"ok":false,"reason":"notTrusted"})"},
    };
    for (const auto& c : cases) {
        const auto selection = describe(TextCapture::selection(c.stash, c.trusted));
        // The row at the limit leaves this expectation empty to skip the comparison, since its
        // text is 200000 bytes long. For the same reason its JSON is only searched for the ok
        // member.
        if (!c.selection.empty()) {
            EXPECT_EQ(selection, c.selection) << c.name;
        }
        EXPECT_NE(json::encode(TextCapture::captureResult(c.stash, c.trusted)).find(c.result), std::string::npos) << c.name;
    }
}

TEST(TextCapture, ClipboardAndLiveSelectionTestInOrder) {
    const std::string full = repeat("😀", 50000);
    const std::string over = full + "a";
    // The first obstacle names the failure, in the order hidden, unreadable, missing or blank, too
    // long. The clipboard call takes no readable flag, so the second row gives clipboardEmpty
    // there but liveSelectionUnreadable for the live selection.
    struct Case {
        const char* name;
        std::optional<std::string> text;
        bool visible;
        bool readable;
        std::string clipboard;
        std::string live;
    } cases[] = {
        {"hidden wins over empty and unreadable", std::nullopt, false, false, "clipboardPanelHidden", "selectionPanelHidden"},
        {"unreadable before missing", std::nullopt, true, false, "clipboardEmpty", "liveSelectionUnreadable"},
        {"absent", std::nullopt, true, true, "clipboardEmpty", "liveSelectionMissing"},
        {"invisible only", "\u200B\n", true, true, "clipboardEmpty", "liveSelectionMissing"},
        {"over the limit", over, true, true, "clipboardTooLong", "liveSelectionTooLong"},
        {"a word with blanks", " a ", true, true, "text ' a ' at " + kStamp, "text ' a ' at " + kStamp},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(TextCapture::clipboard(c.text, kAt, c.visible)), c.clipboard) << c.name;
        EXPECT_EQ(describe(TextCapture::liveSelection(c.text, kAt, c.visible, c.readable)), c.live) << c.name;
    }
    // Exactly 100000 units pass; only the kind of outcome is checked, not the long text.
    EXPECT_TRUE(std::holds_alternative<CapturedText>(TextCapture::clipboard(full, kAt, true)));
}

}  // namespace
}  // namespace qel
