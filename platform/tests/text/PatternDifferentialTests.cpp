// The direct matcher must answer exactly as ICU does. Patterns are generated from the subset the
// direct matcher reads (and a few forms just outside it); texts mix ASCII, non-ASCII, ill-formed
// bytes and every line terminator in every position.

#include "platform/text/Pattern.h"

#include "platform/text/DirectPattern.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace qel::text {
namespace {

struct AtomForm {
    std::string source;
    std::string members;  // the ASCII characters it accepts, for building matching texts
};

struct QuantifierForm {
    std::string source;
    unsigned min;
    unsigned max;  // large for unbounded
};

// Forms just outside the subset come last: they go to ICU on both sides, and must still read alike.
constexpr std::size_t kOutsideForms = 12;

const std::vector<AtomForm>& atomForms() {
    static const std::vector<AtomForm> forms = [] {
        std::vector<AtomForm> list = {
            {"[ab]", "ab"}, {"[a-c]", "abc"}, {"[a-z0-9_-]", "az09_-"}, {"[-a]", "-a"}, {"[a-]", "a-"},
            {"[-]", "-"}, {"[a-c-]", "abc-"}, {"[\\-x]", "-x"}, {"[.:]", ".:"}, {"[A-Za-z0-9_.:-]", "Aza09_.:-"},
            {"[0-9a-fA-F]", "09afAF"}, {"[a\\-c]", "a-c"}, {"[!-/]", "!\"#$%&'()*+,-./"}, {"[\\{\\}]", "{}"},
            {"[a-a]", "a"}, {"[!-!]", "!"}, {"[+--]", "+,-"}, {"[\\!-\\/]", "!\"#$%&'()*+,-./"},
        };
        // Every printable ASCII character: plain where the direct matcher takes it plain, escaped, and
        // inside a class both ways. Characters the direct matcher refuses in a form still go through ICU.
        for (char c = 0x20; c < 0x7F; ++c) {
            const std::string one(1, c);
            const bool punct = c != ' ' && !std::isalnum(static_cast<unsigned char>(c));
            if (std::string("\\^$.|?*+()[]{}").find(c) == std::string::npos) list.push_back({one, one});
            if (punct) {
                list.push_back({"\\" + one, one});
                list.push_back({"[\\" + one + "]", one});
            }
            if (std::string("\\]-^[&$:{} ").find(c) == std::string::npos) list.push_back({"[" + one + "]", one});
        }
        const std::vector<AtomForm> outside = {
            {".", "a"}, {"\\d", "0"}, {"[^a]", "b"}, {"(ab)", "a"}, {"[a&&b]", ""}, {"[[a]]", "a"},
            {"[a--b]", "a"}, {"[ ]", " "}, {"[$]", "$"}, {"[{]", "{"}, {"[:a]", ":"}, {"\\u0041", "A"},
        };
        list.insert(list.end(), outside.begin(), outside.end());
        return list;
    }();
    return forms;
}

const std::vector<QuantifierForm>& quantifierForms() {
    static const std::vector<QuantifierForm> forms = {
        {"", 1, 1},     {"", 1, 1},       {"?", 0, 1},     {"*", 0, 99},    {"+", 1, 99},
        {"{0}", 0, 0},  {"{1}", 1, 1},    {"{2}", 2, 2},   {"{3}", 3, 3},   {"{0,1}", 0, 1},
        {"{1,2}", 1, 2}, {"{0,3}", 0, 3}, {"{2,}", 2, 99}, {"{0,}", 0, 99}, {"{2,4}", 2, 4},
        {"{01}", 1, 1}, {"{0,0}", 0, 0}, {"{1,1}", 1, 1},
        // Lazy and possessive forms are ICU's alone.
        {"*?", 0, 99},  {"++", 1, 99},    {"{1,2}?", 1, 2},
    };
    return forms;
}

const std::vector<std::string>& textTokens() {
    static const std::vector<std::string> tokens = {
        "a", "b", "c", "A", "0", "-", "_", ".", "/", ":", " ", "#", "$", "\\", "]",
        "\xC3\xA9",          // é
        "\xF0\x9F\x98\x80",  // astral
        "\n", "\r", "\v", "\f", "\r\n",
        "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9",  // NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR
        "\xFF", "\xC3", "\xE2\x80",                  // ill-formed: stray byte, truncated sequences
        "\t", std::string(1, '\0'),
    };
    return tokens;
}

const std::vector<std::string>& terminators() {
    static const std::vector<std::string> list = {"\n", "\r", "\v", "\f", "\r\n", "\xC2\x85", "\xE2\x80\xA8",
                                                  "\xE2\x80\xA9", "\n\r", "\r\r", "\n\n"};
    return list;
}

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    struct Pattern {
        std::string source;
        std::vector<std::pair<const AtomForm*, const QuantifierForm*>> parts;
        bool anchoredStart = false;
        bool anchoredEnd = false;
    };

    Pattern pattern() {
        Pattern p;
        p.anchoredStart = below(2) == 0;
        p.anchoredEnd = below(2) == 0;
        const std::size_t count = below(5);
        if (p.anchoredStart) p.source += "^";
        for (std::size_t k = 0; k < count; ++k) {
            // Mostly forms of the subset, so the direct matcher is what gets tested.
            const auto& atoms = atomForms();
            const std::size_t inSubset = atoms.size() - kOutsideForms;
            const AtomForm* atom = &atoms[below(8) == 0 ? below(atoms.size()) : below(inSubset)];
            const auto& quantifiers = quantifierForms();
            const QuantifierForm* quantifier = &quantifiers[below(10) == 0 ? below(quantifiers.size()) : below(quantifiers.size() - 3)];
            p.parts.emplace_back(atom, quantifier);
            p.source += atom->source + quantifier->source;
        }
        if (p.anchoredEnd) p.source += "$";
        return p;
    }

    // A text the pattern's atoms would accept, with random repetition counts.
    std::string instance(const Pattern& p) {
        std::string out;
        for (const auto& [atom, quantifier] : p.parts) {
            const unsigned max = quantifier->max > quantifier->min + 3 ? quantifier->min + 3 : quantifier->max;
            const unsigned times = quantifier->min + static_cast<unsigned>(below(max - quantifier->min + 1));
            for (unsigned t = 0; t < times && !atom->members.empty(); ++t) out += atom->members[below(atom->members.size())];
        }
        return out;
    }

    std::string token() { return textTokens()[below(textTokens().size())]; }

private:
    std::mt19937 rng_;
};

// Texts around an instance: as is, framed, cut, and with terminators and foreign characters
// inserted at every position.
std::vector<std::string> textsAround(Generator& gen, const std::string& instance) {
    std::vector<std::string> texts = {instance, gen.token() + instance, instance + gen.token(),
                                      gen.token() + instance + gen.token()};
    for (const auto& t : terminators()) {
        texts.push_back(instance + t);
        texts.push_back(t + instance);
    }
    for (std::size_t pos = 0; pos <= instance.size(); ++pos) {
        texts.push_back(instance.substr(0, pos) + gen.token() + instance.substr(pos));
        texts.push_back(instance.substr(0, pos) + terminators()[gen.below(terminators().size())] + instance.substr(pos));
        if (pos < instance.size()) texts.push_back(instance.substr(0, pos) + instance.substr(pos + 1));
    }
    return texts;
}

// Every text of up to two tokens.
std::vector<std::string> shortTexts() {
    std::vector<std::string> texts = {""};
    for (const auto& a : textTokens()) {
        texts.push_back(a);
        for (const auto& b : textTokens()) texts.push_back(a + b);
    }
    return texts;
}

std::string printable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Checks patternMatches and, where the pattern is in the subset, both engines of the direct matcher
// (the DFA and the NFA it falls back to) against ICU.
void expectSameAnswers(const std::string& pattern, const std::vector<std::string>& texts, int& mismatches) {
    const auto nfaOnly = detail::DirectPattern::compile(pattern, false);
    for (const auto& text : texts) {
        const bool icu = patternMatchesWithIcu(pattern, text);
        const bool direct = patternMatches(pattern, text);
        const bool nfa = nfaOnly && patternCompiles(pattern) ? nfaOnly->search(text) : icu;
        if ((direct != icu || nfa != icu) && ++mismatches <= 20) {
            ADD_FAILURE() << "pattern " << printable(pattern) << " on \"" << printable(text) << "\": direct " << direct
                          << ", NFA " << nfa << ", ICU " << icu;
        }
    }
}

TEST(PatternDifferential, GeneratedPatternsAgreeWithIcu) {
    Generator gen(20240501);
    const std::vector<std::string> shortOnes = shortTexts();
    int mismatches = 0;
    int direct = 0;
    const int patterns = 2000;
    for (int k = 0; k < patterns; ++k) {
        const Generator::Pattern p = gen.pattern();
        if (patternHasDirectMatcher(p.source)) ++direct;
        std::vector<std::string> texts = shortOnes;
        for (int s = 0; s < 4; ++s) {
            const auto around = textsAround(gen, gen.instance(p));
            texts.insert(texts.end(), around.begin(), around.end());
        }
        expectSameAnswers(p.source, texts, mismatches);
    }
    EXPECT_EQ(mismatches, 0);
    // Most generated patterns are in the subset; otherwise this test would prove little.
    EXPECT_GT(direct, patterns * 2 / 3);
}

TEST(PatternDifferential, SystemPatternsTakeTheDirectPathAndAgree) {
    const std::vector<std::string> patterns = {
        "^[a-zA-Z0-9_-]+$",
        "^[A-Za-z0-9_.:-]+$",
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$",
        "^[0-9a-f]{64}$",
        "^https?://",
        "^/",
        "^[a-zA-Z][a-zA-Z0-9_]{0,63}$",
        "^[a-z0-9]+(?:-[a-z0-9]+)*$",  // a group: ICU's
    };
    const std::vector<std::string> samples = {
        "",
        "a-b_C9",
        "com.example:app-1_2",
        "123e4567-e89b-12d3-a456-426614174000",
        "123E4567-E89B-12D3-A456-426614174000",
        std::string(64, 'f'),
        std::string(64, '0') + "0",
        "https://example.com/x",
        "http://",
        "/usr/local",
        "a" + std::string(63, 'b'),
        "a" + std::string(64, 'b'),
        "my-app-2",
    };
    Generator gen(7);
    const std::vector<std::string> shortOnes = shortTexts();
    int mismatches = 0;
    for (const auto& pattern : patterns) {
        if (pattern.find('(') == std::string::npos) {
            EXPECT_TRUE(patternHasDirectMatcher(pattern)) << pattern;
        } else {
            EXPECT_FALSE(patternHasDirectMatcher(pattern)) << pattern;
        }
        std::vector<std::string> texts = shortOnes;
        for (const auto& sample : samples) {
            const auto around = textsAround(gen, sample);
            texts.insert(texts.end(), around.begin(), around.end());
        }
        expectSameAnswers(pattern, texts, mismatches);
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(PatternDifferential, LargeAutomataFallBackToTheNfa) {
    // An unanchored search for "a" nine characters before "c" needs 2^10 DFA states.
    const std::string pattern = "a[ab]{9}c";
    const auto program = detail::DirectPattern::compile(pattern);
    ASSERT_TRUE(program.has_value());
    EXPECT_FALSE(program->usesDfa());
    EXPECT_TRUE(detail::DirectPattern::compile("^[0-9a-f]{64}$")->usesDfa());
    Generator gen(11);
    std::vector<std::string> texts = shortTexts();
    for (const std::string sample : {"abababababc", "bbaaaaaaaaaac", "aaaaaaaaaaa", "xab\nabababbbbbc\n"}) {
        const auto around = textsAround(gen, sample);
        texts.insert(texts.end(), around.begin(), around.end());
    }
    int mismatches = 0;
    expectSameAnswers(pattern, texts, mismatches);
    EXPECT_EQ(mismatches, 0);
}

TEST(PatternDifferential, FormsOutsideTheSubsetGoToIcu) {
    for (const std::string pattern :
         {".", "a*?", "a++", "[^a]", "(a)", "a|b", "\\d", "[a&&b]", "[a--b]", "[[a]]", "[:alpha:]", "a{,2}",
          "a{2,1}", "a{200}", "a\\$", "x$y", "a^", "[]", "[a-z-0-9]", "\\u0041", "\\x41", "[z-a]", "caf\xC3\xA9"}) {
        EXPECT_FALSE(patternHasDirectMatcher(pattern)) << printable(pattern);
    }
}

}  // namespace
}  // namespace qel::text
