/*
 * Checks how loosely typed JSON from a caller becomes a file to save or text for the clipboard,
 * and how typed save parameters become a validated file. Small builders make the inputs, and the
 * table tests reduce each result to a name or a line of text so that one loop can compare
 * successes and refusals. The functions under test return a variant of value or error, so a
 * refusal is an ordinary result. The two save paths differ: fileSave keeps the name's spaces and
 * refuses unusable names, while SavedFile::validate trims and falls back to a default name.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "Capabilities/CapabilityInputs.h"
#include "platform/crypto/Crypto.h"
#include "platform/json/Json.h"

namespace qel {
namespace {

namespace C = CapabilityInputs;

JSONValue object(JSONValue::Object members) { return JSONValue(std::move(members)); }

// Makes both members strings. Cases with a missing member or one of another type build their
// object directly instead.
JSONValue saveInput(std::string name, std::string content) {
    return object({{"name", JSONValue(std::move(name))}, {"contentBase64", JSONValue(std::move(content))}});
}

// Flattens the variant into one line. The error is tested first, so std::get cannot throw
// afterwards. The angle brackets show where the name ends and the bytes begin, which matters for
// the name with a trailing space.
std::string outcome(const std::variant<C::FileSave, C::InputError>& result) {
    if (const auto* error = std::get_if<C::InputError>(&result)) return "error: " + error->message;
    const auto& save = std::get<C::FileSave>(result);
    return "save " + save.suggestedName + " <" + save.bytes + ">";
}

TEST(CapabilityInputs, FileSave) {
    const std::string emoji = "\U0001F600";
    std::string nameOf255(255, 'n');
    // With the emoji's two UTF-16 units, 253 letters reach exactly 255 and pass; one more letter
    // makes 256 and is refused. Counted in scalars that longer name would have only 255 and slip
    // through.
    const std::string emojiName(253, 'n');
    struct Case {
        std::string name;
        JSONValue input;
        std::string expected;
    };
    // "QUJD" is base64 for "ABC", so most rows vary only one thing. The 700001 characters are also
    // no multiple of 4, yet they give the size message, which shows that the size is checked
    // before the base64. A path is cut to its last part, as reports/q3.csv becomes q3.csv.
    const Case cases[] = {
        {"a plain save", saveInput("reports/q3.csv", "QUJD"), "save q3.csv <ABC>"},
        {"not an object", JSONValue("x"), "error: Enter a file name."},
        {"a numeric name", object({{"name", JSONValue(3.0)}, {"contentBase64", JSONValue("QUJD")}}), "error: Enter a file name."},
        {"three spaces", saveInput("   ", "QUJD"), "error: Enter a file name."},
        {"255 UTF-16 units", saveInput(nameOf255, "QUJD"), "save " + nameOf255 + " <ABC>"},
        {"256 UTF-16 units", saveInput(nameOf255 + "n", "QUJD"), "error: Enter a file name."},
        {"an emoji counts two units: 255", saveInput(emojiName + emoji, "QUJD"), "save " + emojiName + emoji + " <ABC>"},
        {"an emoji counts two units: 256", saveInput("n" + emojiName + emoji, "QUJD"), "error: Enter a file name."},
        {"a lone slash names no file", saveInput("/", "QUJD"), "error: Enter a file name."},
        {"a dot names no file", saveInput(".", "QUJD"), "error: Enter a file name."},
        {"a parent reference names no file", saveInput("a/..", "QUJD"), "error: Enter a file name."},
        {"missing content", object({{"name", JSONValue("a")}}), "error: " + std::string(C::kContentMissingOrTooLarge)},
        {"700001 characters", saveInput("a", std::string(700001, 'A')), "error: " + std::string(C::kContentMissingOrTooLarge)},
        {"length not a multiple of 4", saveInput("a", "QUJ"), "error: file.save content is not valid base64."},
        {"padding before the end", saveInput("a", "QU=D"), "error: file.save content is not valid base64."},
        {"three padding characters", saveInput("a", "Q==="), "error: file.save content is not valid base64."},
        {"a line break", saveInput("a", "QU\nD"), "error: file.save content is not valid base64."},
        {"URL-safe letters", saveInput("a", "QU-_"), "error: file.save content is not valid base64."},
        {"the name is not trimmed", saveInput(" a.txt ", "QUJD"), "save  a.txt  <ABC>"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(C::fileSave(c.input)), c.expected) << c.name;

    // 700000 characters pass the length check and decode.
    const auto big = C::fileSave(saveInput("big.bin", std::string(700000, 'A')));
    ASSERT_TRUE(std::holds_alternative<C::FileSave>(big));
    // Every 4 characters carry 3 bytes: 700000 / 4 * 3 = 525000, with no padding to subtract.
    EXPECT_EQ(std::get<C::FileSave>(big).bytes.size(), 525000u);
}

TEST(CapabilityInputs, FileSavedWritesAWholeSize) {
    // The size must appear as 1024, without a fraction or exponent, although JSON has only one
    // kind of number.
    EXPECT_EQ(json::encode(C::fileSaved("q3.csv", 1024)), R"({"name":"q3.csv","saved":true,"size":1024})");
}

TEST(CapabilityInputs, ClipboardWrite) {
    const auto text = [](JSONValue input) {
        const auto result = C::clipboardWrite(input);
        if (const auto* error = std::get_if<C::InputError>(&result)) return "error: " + error->message;
        return std::get<std::string>(result);
    };
    // A single space is content like any other: the text is neither trimmed nor taken for empty.
    EXPECT_EQ(text(object({{"text", JSONValue(" ")}})), " ");
    EXPECT_EQ(text(object({})), "error: Nothing to write to the clipboard.");
    // An input that is not an object gets the same answer as an object without text.
    EXPECT_EQ(text(JSONValue(nullptr)), "error: Nothing to write to the clipboard.");
    EXPECT_EQ(text(object({{"text", JSONValue(std::string(1000000, 'x'))}})), std::string(1000000, 'x'));
    EXPECT_EQ(text(object({{"text", JSONValue(std::string(1000001, 'x'))}})), "error: Clipboard content exceeds the limit.");
    std::string pairs;
    // 500001 emoji are 1000002 UTF-16 units, just over the limit of 1000000. Counted in scalars
    // they would be well below it, which is how ClipboardWriteParams counts.
    for (int k = 0; k < 500001; ++k) pairs += "\U0001F600";
    EXPECT_EQ(text(object({{"text", JSONValue(pairs)}})), "error: Clipboard content exceeds the limit.");
}

TEST(CapabilityInputs, MemberLookups) {
    const JSONValue value = object({{"s", JSONValue("x")}, {"b", JSONValue(true)}});
    EXPECT_EQ(stringMember(value, "s"), "x");
    // A member of the wrong type looks the same as a missing one: the lookup neither converts true
    // to text nor throws.
    EXPECT_EQ(stringMember(value, "b"), std::nullopt);
    EXPECT_EQ(boolMember(value, "b"), true);
    // Asking a value that is not an object is allowed and finds nothing, even though the value
    // itself is a boolean.
    EXPECT_EQ(boolMember(JSONValue(true), "b"), std::nullopt);
    EXPECT_TRUE(member(value, "s"));
    EXPECT_FALSE(member(value, "z"));
}

FilesSaveParams pngSave(std::string name, std::string bytes) {
    FilesSaveParams params;
    params.name = std::move(name);
    // The parameters carry the image as base64, so the raw bytes are encoded here and validate has
    // to decode them before it can look at their start.
    params.content.value = FilesSaveParams::Content::Png{crypto::base64Encode(bytes)};
    return params;
}

FilesSaveParams textSave(std::string name) {
    FilesSaveParams params;
    params.name = std::move(name);
    params.content.value = FilesSaveParams::Content::Text{"body"};
    return params;
}

TEST(SavedFile, Validate) {
    // The eight bytes are the signature that opens a PNG file; the rest is filler, so these cases
    // need no complete image.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
    struct Case {
        std::string name;
        FilesSaveParams params;
        std::string expected;
    };
    // "invalid" stands for a refusal, not for a name. A PNG gets .png unless the name already ends
    // in it in either case, so chart.jpg turns into chart.jpg.png. Text keeps its name without an
    // extension, and only the fallback name brings .txt. The JPEG row is declared as PNG and fails
    // on its first bytes.
    const Case cases[] = {
        {"png gets its extension", pngSave("chart", png), "chart.png"},
        {"an upper-case extension stays", pngSave("chart.PNG", png), "chart.PNG"},
        {"another extension gets one more", pngSave("chart.jpg", png), "chart.jpg.png"},
        {"three dots fall back", pngSave("...", png), "download.png"},
        {"only the base name", pngSave("../../etc/x", png), "x.png"},
        {"jpeg bytes", pngSave("chart", "\xFF\xD8\xFF\xE0rest"), "invalid"},
        {"text: a hidden name loses its dots", textSave("  .env "), "env"},
        {"text: no extension added", textSave("notes"), "notes"},
        {"text: nothing left", textSave(" / "), "download.txt"},
    };
    for (const auto& c : cases) {
        const auto result = SavedFile::validate(c.params);
        if (const auto* saved = std::get_if<SavedFile>(&result)) {
            EXPECT_EQ(saved->suggestedName, c.expected) << c.name;
        } else {
            // A refusal passes only in the row that expects "invalid"; in another row the message
            // shows the name that should have come back.
            EXPECT_EQ("invalid", c.expected) << c.name;
        }
    }
    FilesSaveParams broken;
    broken.name = "x";
    broken.content.value = FilesSaveParams::Content::Png{"iVBO\nRw0K"};
    EXPECT_TRUE(std::holds_alternative<SavedFile::Failure>(SavedFile::validate(broken)));
    const auto saved = std::get<SavedFile>(SavedFile::validate(pngSave("a", png)));
    // The result holds the decoded bytes, not the base64 text that went in.
    EXPECT_EQ(saved.bytes, png);
    EXPECT_TRUE(saved.isPNG);
    const auto text = std::get<SavedFile>(SavedFile::validate(textSave("a")));
    EXPECT_EQ(text.bytes, "body");
    EXPECT_FALSE(text.isPNG);
}

}  // namespace
}  // namespace qel
