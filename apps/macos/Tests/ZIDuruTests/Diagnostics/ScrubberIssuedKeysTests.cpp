#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

// The text with each key the finder finds replaced, and the same by the issued-key pattern.
std::string byFinder(const std::string& text) {
    std::string out;
    std::size_t copied = 0;
    for (const auto& [start, end] : ScrubberPatterns::issuedKeys().keysIn(text)) {
        out += text.substr(copied, start - copied) + "<key>";
        copied = end;
    }
    return out + text.substr(copied);
}

std::string byPattern(const text::Regex& pattern, const std::string& text) {
    std::u16string wide = text::toUtf16(text);
    (void)pattern.replaceAll(wide, u"<key>").value();
    return text::fromUtf16(wide);
}

// Lines made of the forms' leads and sub-prefixes, bodies of every form's alphabet a byte shorter than,
// as long as and a byte longer than each body length, and what stands around keys: blanks, written line
// breaks, a backslash before other letters, punctuation, key bytes and a letter of another script.
std::string generatedLine(std::mt19937& random, const std::vector<std::string>& leads) {
    static const std::vector<std::string> kAlphabets = {"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", "0123456789abcdef",
                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                                        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-",
                                                        "abcdefghijklmnopqrstuvwxyz0123456789-", "Kb4xQ9zW_"};
    static const std::vector<std::string> kBetween = {" ", "\\n", "\\t", "\\r", "\\x", "\\", "\xC3\xA9", ".", "-", "_", "/", "=", "\"", "a", "Z9"};
    static const std::vector<std::string> kSubPrefixes = {"proj-", "svcacct-", "admin-", "ant-api03-", "ant-api-", "live_", "test_", "v1_"};
    static const std::vector<std::size_t> kLengths = {10, 16, 20, 27, 35, 36, 64};
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    std::string line;
    for (std::size_t parts = 1 + pick(8); parts > 0; --parts) {
        switch (pick(4)) {
            case 0: line += kBetween[pick(kBetween.size())]; break;
            case 1: line += kSubPrefixes[pick(kSubPrefixes.size())]; break;
            default: {
                line += leads[pick(leads.size())];
                const std::string& alphabet = kAlphabets[pick(kAlphabets.size())];
                const std::size_t length = pick(2) == 0 ? kLengths[pick(kLengths.size())] + pick(3) - 1 : pick(70);
                for (std::size_t i = 0; i < length; ++i) line += alphabet[pick(alphabet.size())];
            }
        }
    }
    return line;
}

TEST(ScrubberIssuedKeys, TheFinderFindsWhatThePatternFinds) {
    const text::Regex pattern = *text::Regex::compile(issuedKeysPattern());
    std::vector<std::string> leads;
    for (const IssuedKeyForm& form : issuedKeyForms()) leads.insert(leads.end(), form.leads.begin(), form.leads.end());
    // Leads cut short and run on.
    leads.push_back("sk");
    leads.push_back("AKI");
    leads.push_back("xoxq-");
    std::mt19937 random(20261216);
    std::size_t found = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = generatedLine(random, leads);
        const std::string expected = byPattern(pattern, line);
        found += expected != line ? 1 : 0;
        ASSERT_EQ(byFinder(line), expected) << line;
    }
    // The lines hold keys often enough to tell.
    EXPECT_GT(found, 2000u);
}

TEST(ScrubberIssuedKeys, KeysAndWhatTheyAreNot) {
    const struct {
        std::string text;
        std::string out;
    } cases[] = {
        {"a AKIAQ9ZWM2RZT7VLP3NC b", "a <key> b"},
        {"AKIAQ9ZWM2RZT7VLP3NCX", "AKIAQ9ZWM2RZT7VLP3NCX"},  // a body longer than its length is none
        {"xAKIAQ9ZWM2RZT7VLP3NC", "xAKIAQ9ZWM2RZT7VLP3NC"},  // glued to a word
        {R"(\nAKIAQ9ZWM2RZT7VLP3NC)", R"(\n<key>)"},          // after a written line break
        {"sk-proj-Kb4xQ9zW2mR7tL8v,sk-Kb4xQ9zW2mR7tL8", "<key>,sk-Kb4xQ9zW2mR7tL8"},
        {"ghp_Kb4xQ9zW2m-x", "ghp_Kb4xQ9zW2m-x"},  // a hyphen glued to a body without one
        {"caf\xC3\xA9hf_Kb4xQ9zW2mR7tL8vN3pY", "caf\xC3\xA9<key>"},
        {"AXIAQ9ZWM2RZT7VLP3NC ASIAQ9ZWM2RZT7VLP3NC", "AXIAQ9ZWM2RZT7VLP3NC <key>"},  // each byte of a lead counts
    };
    for (const auto& c : cases) EXPECT_EQ(byFinder(c.text), c.out) << c.text;
}

}  // namespace
}  // namespace qel
