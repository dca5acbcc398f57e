// The token lists of the worked examples and the tokenizer's edge cases.

#include <gtest/gtest.h>

#include "Tokenizer.h"
#include "kestrin/UnicodeData.h"

namespace qel::kestrin {
namespace {

std::string P(const std::string& s) { return std::string(1, '\0') + s; }
std::string V(const std::string& s) { return std::string(1, '\1') + s; }
std::string E(const std::string& s) { return std::string(1, '\2') + s; }

using Tokens = std::vector<std::string>;

struct Example {
    std::string key;
    std::string value;
    Tokens tokens;
};

class TokenizePathTest : public ::testing::TestWithParam<Example> {};

TEST_P(TokenizePathTest, GivesTheListInOrder) {
    const Example& example = GetParam();
    EXPECT_EQ(tokenizePath(example.key, example.value), example.tokens) << example.key;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, TokenizePathTest,
    ::testing::Values(
        Example{"/Users/bob/Documents/MyReport2024.final.PDF", "",
                {"2024", "bob", "documents", "final", "my", "myreport2024", "pdf", "report", "users", P("/users/"),
                 P("/users/bob/"), P("/users/bob/documents/"), E("pdf"), "myreport2024.final.pdf"}},
        Example{"fileV2", "", {"2", "file", "filev2", "v"}},
        Example{"/文档/报告2024.docx", "",
                {"2024", "docx", "告", "报", "报告", "文", "文档", "档", P("/文档/"), E("docx"), "报告2024.docx"}},
        Example{"/home/.config.json", "", {"config", "home", "json", P("/home/"), E("json"), E("config")}},
        Example{"/home/.bashrc", "", {"bashrc", "home", P("/home/"), E("bashrc")}},
        Example{"/Users/Zoë/Über.txt", "",
                {"txt", "uber", "users", "zoe", P("/users/"), P("/users/zoë/"), E("txt"), "uber.txt"}},
        Example{"", "", {}},
        Example{"/", "", {}},
        Example{"/a/", "", {"a", P("/a/")}},
        Example{"C:\\Users\\Bob\\x.txt", "",
                {"bob", "c", "txt", "users", "x", P("c:\\"), P("c:\\users\\"), P("c:\\users\\bob\\"), E("txt"),
                 "c:\\users\\bob\\x.txt"}},
        Example{"file.", "", {"file", E(""), "file."}},
        Example{".JSON.json", "", {"json", E("json"), E("json")}},
        Example{"/data/report.v2/", "",
                {"2", "data", "report", "v", "v2", P("/data/"), P("/data/report.v2/"), E("v2"), "report.v2"}},
        Example{"/Docs/a.txt", "/Users/Ann", {"a", "docs", "txt", P("/docs/"), V("/users/ann"), E("txt"), "a.txt"}},
        Example{"..foo", "", {"foo", E("foo")}},
        Example{"/x/.a.foo", "", {"a", "foo", "x", P("/x/"), E("foo"), E("a")}}));

TEST(SplitWordsTest, FullWidthTextSplitsLikeItsPlainForm) {
    EXPECT_EQ(splitWords("ｆｉｌｅ１"), splitWords("file1"));
    EXPECT_EQ(splitWords("file1"), (Tokens{"1", "file", "file1"}));
}

TEST(SplitWordsTest, KatakanaRunGivesCharactersAndSuffixes) {
    EXPECT_EQ(splitWords(" カメラ"), (Tokens{"カ", "カメラ", "メ", "メラ", "ラ"}));
}

TEST(SplitWordsTest, CapitalsAreNotSplitAmongThemselves) {
    EXPECT_EQ(splitWords("HTMLFile"), (Tokens{"htmlfile"}));
    EXPECT_EQ(splitWords("myHTMLFile"), (Tokens{"htmlfile", "my", "myhtmlfile"}));
}

TEST(FoldingTest, FinalSigmaInWordsButNotInPrefixes) {
    // ΟΔΟΣ: the last capital sigma folds to the final form in a word.
    EXPECT_EQ(splitWords("ΟΔΟΣ"), (Tokens{"οδος"}));
    EXPECT_EQ(plainLowercase("ΟΔΟΣ"), "οδοσ");
    Tokens tokens = tokenizePath("/ΟΔΟΣ/x", "");
    EXPECT_NE(std::find(tokens.begin(), tokens.end(), P("/οδοσ/")), tokens.end());
}

TEST(FoldingTest, PlainLowercaseUsesFullMappings) {
    EXPECT_EQ(plainLowercase("\xC4\xB0"), "i\xCC\x87");  // U+0130 becomes i and U+0307
    EXPECT_EQ(plainLowercase("ABC"), "abc");
}

TEST(FoldingTest, MarksAreRemovedAndAnAllMarkTextFoldsToEmpty) {
    Tokens tokens;
    foldToken("Résumé", tokens);
    foldToken("", tokens);
    foldToken("\xCC\x81", tokens);  // a lone combining acute accent
    EXPECT_EQ(tokens, (Tokens{"resume", ""}));
}

// What Unicode 16.0 changed against the 15.0 of the system ICU.
TEST(UnicodeDataTest, Unicode16Additions) {
    // Every General Category M code point of 16.0.
    EXPECT_EQ(unicode::markCount(), 2501u);
    // U+0897 ARABIC PEPET is a new alphabetic mark: it joins the word and folds away.
    EXPECT_EQ(splitWords("a\u0897b"), (Tokens{"ab"}));
    // New case pairs: U+A7CB RAMS HORN, U+1C89 CYRILLIC TJE, Garay U+10D50.
    EXPECT_EQ(splitWords("\uA7CB\u1C89\U00010D50"), (Tokens{"\u0264\u1C8A\U00010D70"}));
    EXPECT_EQ(plainLowercase("\uA7DC"), "\u019B");
    // A new uppercase letter after a lowercase one starts a word.
    EXPECT_EQ(splitWords("x\uA7CB"), (Tokens{"x", "x\u0264", "\u0264"}));
}

}  // namespace
}  // namespace qel::kestrin
