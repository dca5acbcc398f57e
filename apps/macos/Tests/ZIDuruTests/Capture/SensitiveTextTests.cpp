#include <gtest/gtest.h>

#include "Capture/SensitiveText.h"

namespace qel {
namespace {

namespace ST = SensitiveTextDetection;
using SensitiveKind = SensitiveText::Kind;
using text::Utf16Range;

class FakeDetector : public ContactDetector {
public:
    std::vector<DetectedContact> results;
    std::vector<DetectedContact> detect(std::u16string_view) const override { return results; }
};

Utf16Range rangeOf(std::string_view text, std::string_view part) {
    const std::size_t at = text.find(part);
    return {at, at + part.size()};  // ASCII texts: bytes are UTF-16 units
}

TEST(SensitiveText, EachIssuerPrefixWithASyntheticKey) {
    const struct {
        std::string key;
        std::string lookalike;
    } cases[] = {
        {"sk-Ab3dEf6hIj9kLm2nOp", "sk-abcdefghijklmnopqr"},        // the digit test
        {"ghp_a1B2c3D4e5F6g7H8i9J0k", "ghx_a1B2c3D4e5F6g7H8i9J0k"},
        {"gho_a1B2c3D4e5F6g7H8i9J0k", "gh_a1B2c3D4e5F6g7H8i9J0k1"},
        {"xoxb-1234-abcdEFGH", "xoxa-1234-abcdEFGH"},
        {"xoxp-98765-zyxw", "xoxp-abcdefghijk"},
        {"AKIAIOSFODNN7EXAMPLE", "AKIAIOSFODNN7EXAMPL"},
        {"AIza" + std::string(35, 'x'), "AIza" + std::string(34, 'x')},
    };
    for (const auto& c : cases) {
        const std::string text = "token: " + c.key + ".";
        EXPECT_EQ(ST::matches(text, nullptr), (std::vector<ST::Match>{{SensitiveKind::key, rangeOf(text, c.key)}})) << c.key;
        EXPECT_TRUE(ST::matches("token: " + c.lookalike + ".", nullptr).empty()) << c.lookalike;
        EXPECT_TRUE(ST::matches("x" + c.key, nullptr).empty()) << "glued to a word: " << c.key;
    }
    EXPECT_EQ(ST::issuerPrefixes().size(), 5u);
}

TEST(SensitiveText, TokensDigestsAndWebTokens) {
    const std::string jwt = "eyJhbGciOiJI.eyJzdWIiOiIx.SflKxwRJSMeK";
    EXPECT_EQ(ST::matches("auth " + jwt, nullptr), (std::vector<ST::Match>{{SensitiveKind::key, {5, 5 + jwt.size()}}}));
    EXPECT_TRUE(ST::matches("sha da39a3ee5e6b4b0d3255bfef95601890afd80709", nullptr).empty());
    EXPECT_TRUE(ST::matches("ThisIsMostlyEnglishWordsInCamelCaseText2024", nullptr).empty());
    EXPECT_EQ(ST::matches("k=Zq7Lp2Xv9Rt4Wm8Ns3Bc6Hj1Gd5Kf0Ya", nullptr).size(), 1u);

    // An issuer key and a longer random run over it merge into one key.
    const std::string token = "sk-Q7fZp2Lx9TmB4vKc8NwR3yHd6GjS1e==";
    EXPECT_EQ(ST::matches(token, nullptr), (std::vector<ST::Match>{{SensitiveKind::key, {0, token.size()}}}));
    EXPECT_TRUE(ST::matches("", nullptr).empty());
}

TEST(SensitiveText, CardsAndTheDetector) {
    const std::string text = "card 4111 1111 1111 1111 ok";
    const Utf16Range card = rangeOf(text, "4111 1111 1111 1111");
    EXPECT_EQ(ST::matches(text, nullptr), (std::vector<ST::Match>{{SensitiveKind::card, card}}));
    EXPECT_TRUE(ST::matches("card 4111 1111 1111 1112 ok", nullptr).empty());

    FakeDetector detector;
    detector.results = {{DetectedContact::Kind::phoneNumber, card, {}}};
    EXPECT_EQ(ST::matches(text, &detector), (std::vector<ST::Match>{{SensitiveKind::card, card}}));  // card precedes phone

    const std::string mail = "write to ada@example.com or see https://example.com";
    detector.results = {{DetectedContact::Kind::link, rangeOf(mail, "ada@example.com"), "MAILTO:ada@example.com"},
                        {DetectedContact::Kind::link, rangeOf(mail, "https://example.com"), "https://example.com"},
                        {DetectedContact::Kind::phoneNumber, {40, 400}, {}}};  // outside the text: skipped
    EXPECT_EQ(ST::matches(mail, &detector),
              (std::vector<ST::Match>{{SensitiveKind::email, rangeOf(mail, "ada@example.com")}}));

    detector.results = {{DetectedContact::Kind::phoneNumber, {0, 5}, {}}, {DetectedContact::Kind::phoneNumber, {5, 10}, {}}};
    EXPECT_EQ(ST::matches("0123456789", &detector).size(), 2u);  // touching findings stay apart
}

TEST(SensitiveText, SystemDetectorFindsPhonesAndMail) {
    const auto detector = systemContactDetector();
    if (!detector) GTEST_SKIP() << "built without a phone-number library";
    const std::string text = "Ring +1 650-253-0000 or mail ada@example.com today";
    EXPECT_EQ(ST::matches(text, detector.get()),
              (std::vector<ST::Match>{{SensitiveKind::phone, rangeOf(text, "+1 650-253-0000")},
                                      {SensitiveKind::email, rangeOf(text, "ada@example.com")}}));
}

// A search that gives up (text too long for the engine's backtracking stack) has not shown the text
// harmless: the whole text is one finding, for the token patterns and for the system's mail search.
TEST(SensitiveText, ASearchThatGivesUpCoversTheWholeText) {
    const std::string run(1'000'000, 'a');
    EXPECT_EQ(ST::matches(run, nullptr), (std::vector<ST::Match>{{SensitiveKind::key, {0, run.size()}}}));
    const auto detector = systemContactDetector();
    if (!detector) GTEST_SKIP() << "built without a phone-number library";
    std::string domains = "mail a@b";
    while (domains.size() < 1'000'000) domains += ".c";
    EXPECT_EQ(ST::matches(domains, detector.get()), (std::vector<ST::Match>{{SensitiveKind::email, {0, domains.size()}}}));
}

TEST(SensitiveText, PlausibilityTests) {
    EXPECT_EQ(ST::wordCharacters("word"), 4);
    EXPECT_EQ(ST::wordCharacters("Xword"), 5);  // the capital counts with four lower-case letters
    EXPECT_EQ(ST::wordCharacters("abc"), 0);
    EXPECT_EQ(ST::wordCharacters("Abcd"), 4);
    EXPECT_EQ(ST::wordCharacters("Abc"), 0);
    EXPECT_EQ(ST::wordCharacters("alphaBetaGamma"), 14);
    EXPECT_DOUBLE_EQ(ST::bitsPerCharacter("aabb"), 1);
    EXPECT_EQ(ST::bitsPerCharacter(""), 0);
    EXPECT_FALSE(ST::passesLuhn("4111 1111 1111"));  // twelve digits
    EXPECT_TRUE(ST::passesLuhn("4111-1111-1111-1111"));
    EXPECT_FALSE(ST::hasDigit("\xD9\xA3"));  // an Arabic-Indic digit does not count
}

TEST(SensitiveText, CoverageIsExact) {
    const std::vector<SensitiveText::Box> boxes{{SensitiveKind::email, Rect(0, 0, 10, 10)}, {SensitiveKind::key, Rect(20, 0, 0, 10)}};
    EXPECT_TRUE(ST::uncovered({boxes[0]}, {Rect(0, 0, 5, 10), Rect(10, 0, -5, 10)}).empty());
    EXPECT_EQ(ST::uncovered({boxes[0]}, {Rect(0, 0, 5, 10), Rect(6, 0, 4, 10)}).size(), 1u);
    EXPECT_EQ(ST::uncovered(boxes, {Rect(-100, -100, 1000, 1000)}).size(), 1u);  // the flat box stays
    EXPECT_EQ(ST::uncovered(boxes, {}).size(), 2u);
}

}  // namespace
}  // namespace qel
