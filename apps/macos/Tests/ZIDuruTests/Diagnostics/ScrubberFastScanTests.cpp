/*
 * Checks the quick scan that tells which features a line has (marks such as colons and slashes,
 * issued-key leads, secret-key stems, long mixed token runs) and the fast path that proves a JSON
 * line needs no scrubbing. Small tables pin the edge cases by hand. Seeded random rounds then
 * compare the vector pass with the scalar one, features updated after an insertion with a fresh
 * scan, and the sampled run search with a plain loop. The seeds are fixed, so a failing round
 * comes back on the next run, unless a change to an alphabet, a plant list or the order of draws
 * shifts what follows it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/ScrubberJsonFastPath.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Rules/ScrubberVendorTable.h"

namespace qel {
namespace {

namespace FS = DiagnosticsScrubberFastScan;
namespace FP = DiagnosticsScrubberJsonFastPath;
namespace Flag = FS::Flag;
using DiagnosticsScrubber::EnvironmentAnchors;

// A case passes when all bits of `set` are there and no bit of `unset` is; bits named in neither
// are left unchecked, so a line may raise more flags than its row lists. The run cases stand on
// the limit: 28 "a" and "A1b" make 31 bytes and no flag, 29 make 32 and the flag. With "=" in the
// middle, 15 + 1 + 16 bytes count as one run of 32, while "." leaves two runs of 16.
TEST(ScrubberFastScan, FlagsOfLines) {
    const struct {
        std::string line;
        std::uint32_t set;
        std::uint32_t unset;
    } cases[] = {
        {"", 0, 0xFFF},
        {"x://", Flag::hasColon | Flag::hasSlash | Flag::hasSchemeSeparator, 0},
        {"a:/", Flag::hasColon | Flag::hasSlash, Flag::hasSchemeSeparator},
        {"a:", Flag::hasColon, Flag::hasSchemeSeparator},
        {"x.eyJ", Flag::hasDot | Flag::hasJwtStart, 0},
        {"ey", 0, Flag::hasJwtStart},
        {"Token:", Flag::hasColon | Flag::hasSecretKeyValue, 0},
        {"Token", 0, Flag::hasSecretKeyValue},
        {"DATABASE=1", Flag::hasEquals | Flag::hasSecretKeyValue, 0},
        {"caf\xC3\xA9", Flag::hasNonASCII, 0},
        {"a@b\\c", Flag::hasAt | Flag::hasBackslash, 0},
        {std::string(31 - 3, 'a') + "A1b", 0, Flag::hasMixedTokenRun},
        {std::string(32 - 3, 'a') + "A1b", Flag::hasMixedTokenRun, 0},
        {std::string(15, 'a') + "=" + std::string(13, 'b') + "A1b", Flag::hasMixedTokenRun, 0},  // "=" extends
        {std::string(16, 'a') + "." + std::string(13, 'b') + "A1b", 0, Flag::hasMixedTokenRun},  // "." splits
    };
    for (const auto& c : cases) {
        const FS::UTF8Features f = FS::scanUTF8(c.line);
        EXPECT_EQ(f.flags() & c.set, c.set) << c.line;
        EXPECT_EQ(f.flags() & c.unset, 0u) << c.line;
    }
    EXPECT_EQ(FS::scanUTF8(""), FS::UTF8Features{});
    // Letters share one bit whatever their case: "A" sets bit 0 and "z" bit 25.
    EXPECT_EQ(FS::scanUTF8("Az").letterMask(), (1u << 0) | (1u << 25));
}

TEST(ScrubberFastScan, EveryIssuedKeyLeadIsSeenWhereverItStands) {
    namespace V = ScrubberVendorTable;
    std::vector<std::string> leads = {std::string(V::kSecretKeyLead), "AKIA", "ASIA", "AIza", "ghp_", "gho_", "ghu_", "ghs_",
                                      "ghr_", std::string(V::kHostingFineGrained), "xoxb", "xapp-", "ntn_", "hf_",
                                      "sk_live_", "rk_test_", std::string(V::kRegistryToken)};
    // Leads come from the table itself, so a platform token added there is tested here with no
    // further change.
    for (const V::PrefixedToken& token : V::kPlatformTokens) leads.emplace_back(token.prefix);
    for (const std::string& lead : leads) {
        // Short lines take the byte-by-byte pass, long ones the vector pass (the lead at every offset).
        std::vector<std::string> lines = {lead, "x " + lead + "y", "(" + lead};
        // The blanks always add up to 100, so only the place of the lead changes: it starts a
        // line, ends one, and in between straddles each 32-byte block edge, where a lead split
        // over two loads could be missed.
        for (std::size_t at = 0; at < 100; ++at) lines.push_back(std::string(at, ' ') + lead + std::string(100 - at, ' '));
        for (const std::string& line : lines) {
            EXPECT_TRUE(FS::scanUTF8(line).has(Flag::hasIssuerPrefix)) << line;
        }
    }
    // Near misses: "sk" with a blank after it and "hf" with an "x" must not count as leads.
    EXPECT_FALSE(FS::scanUTF8("ask the host for hfx").has(Flag::hasIssuerPrefix));
}

// The vector pass gives exactly the features of the byte-by-byte pass, whatever the bytes and their
// place relative to the 32-byte blocks and the tail.
TEST(ScrubberFastScan, VectorPassAgreesWithTheScalarPass) {
    std::mt19937 random(11);
    const std::string alphabet = "aZ9 .:/@\\=-_+eyJskrhfntpmgixoAKSIzdcuEYTPOC\"{}\x80\xC3\xA9";
    const std::string plants[] = {"://", "eyJ", "sk-", "sk_", "rk_", "hf_", "ntn_", "npm_", "ghq_", "gith", "xox", "xapp", "AKIA",
                                  "ASIA", "AIza", "glpat-", "dckr_pat_", "dop_v1_", "doo_", "HRKU-", "key", "SECRET", "Token",
                                  "pass", "cred", "session", "cookie", "auth", "database", "PWD",
                                  "Xk9pQ2mZ7vR4tL8wB3nY6cH1dF5gJ0sA7eU2"};
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 299, which gives empty input, input shorter than one block, and
        // several blocks with a tail of any size.
        std::string s(static_cast<std::size_t>(random() % 300), ' ');
        for (char& c : s) c = alphabet[random() % alphabet.size()];
        // At most two plants go in. An empty string is passed over, since the place is drawn
        // modulo its size.
        for (int k = static_cast<int>(random() % 3); k > 0 && !s.empty(); --k) {
            const std::string& plant = plants[random() % std::size(plants)];
            // Replacing zero bytes inserts the plant, so the text grows and a plant can split one
            // put in before it.
            s.replace(random() % s.size(), 0, plant);
        }
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
        // Whole feature values are compared, so a difference in the letter mask fails as well as
        // one in the flags.
        EXPECT_EQ(FS::scanBuffer(bytes, s.size()), FS::scanBufferScalar(bytes, s.size())) << s;
    }
}

// Features told from a text's and the bytes put into it hold every feature a scan of the new text
// tells: what the bytes are, what they make with the bytes beside them (a lead, "://", a stem), and the
// token runs they lengthen or mix.
TEST(ScrubberFastScan, FeaturesWithBytesPutInHoldWhatTheScanTells) {
    std::mt19937 random(23);
    const std::string alphabet = "abcxyzQRS0123 -_./@";
    const std::string pieces[] = {"A", "K", "I", "J", "e", "y", ":", "=", "/", "@", "\\", "\xC3\xA9", "7", "x", " ",
                                  "ss", "//", "sk-", "pat-", "n", "s", "c", "g", "t", "A", "e", ":", "="};
    // Many plants are a lead or a stem short of a byte or two, which one of the pieces above can
    // complete: "A" before "KIA" makes "AKIA", "c" before "ookie" makes "cookie", "/" after
    // "https:/" makes "://".
    const std::string plants[] = {":", "=", ": ", "eyJ", "AKIA", "KIA", "ASIA", "sk-", "glpat-", "pass", "sword", "cred", "toke", "key",
                                  "xapp", "abcdefghijklmnopqrstuvwxyzabcdef", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "ab12AB",
                                  "https:/", ":/", "pas", "toke", "ookie", "ey", "AKI", "lpat-"};
    for (int round = 0; round < 10000; ++round) {
        std::string text(static_cast<std::size_t>(400 + random() % 500), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        for (int k = static_cast<int>(random() % 4); k > 0; --k) text.replace(random() % text.size(), 0, plants[random() % std::size(plants)]);
        const FS::UTF8Features before = FS::scanUTF8(text);
        std::vector<std::size_t> places(1 + random() % 6);
        // Half of the bytes go in just before or after a fragment a lead or a stem starts or ends with.
        static const std::string fragments[] = {"KIA", "yJ", "oke", "ookie", "//", "as", "lpat-", "AKI", "ey", "pas", "toke", "sk"};
        for (std::size_t& at : places) {
            const std::string& fragment = fragments[random() % std::size(fragments)];
            const std::size_t found = text.find(fragment);
            // The "||" binds before the "?", so a fragment that is not in the text falls back to a
            // random place, and the very end is a valid one. Otherwise the place is just before or
            // just after the first find: "KIA" found at 40 gives 40 or 43.
            at = random() % 2 != 0 || found == std::string::npos ? random() % (text.size() + 1) : found + (random() % 2) * fragment.size();
        }
        // The loop below copies the text between one place and the next, so the places must rise;
        // a smaller one after a larger would make `at - copied` wrap round. Equal places are fine:
        // nothing is copied and the pieces stand side by side.
        std::sort(places.begin(), places.end());
        std::vector<FS::Inserted> inserted;
        std::string with;
        std::size_t copied = 0;
        for (const std::size_t at : places) {
            with.append(text, copied, at - copied);
            copied = at;
            const std::string& piece = pieces[random() % std::size(pieces)];
            // The offset counts in the new text, not the old one, so it is taken before the piece
            // is appended. With places 2 and 5 and pieces "A" and "ss", the entries are {2, 1} and
            // {6, 2}.
            inserted.push_back({with.size(), piece.size()});
            with += piece;
        }
        with.append(text, copied);
        const FS::UTF8Features told = FS::scanWithInserted(with, inserted, before), scanned = FS::scanUTF8(with);
        // The check goes one way only: the updated features may claim more than a scan finds, but
        // a bit the scan has and they lack is a failure.
        EXPECT_EQ(told.bits & scanned.bits, scanned.bits) << with;
    }
}

// An empty needle is found in any text and one longer than the text is not. A text may be an
// embedded object only when, blanks and line breaks at its ends aside, it opens with "{" and
// closes with a separate "}".
TEST(ScrubberFastScan, SearchesAndEmbeddedJson) {
    EXPECT_TRUE(FS::containsASCII("abc", ""));
    EXPECT_FALSE(FS::containsASCII("ab", "abc"));
    EXPECT_TRUE(FS::containsCaseInsensitiveASCII("X-API-KEY", "api-key"));
    EXPECT_FALSE(FS::containsCaseInsensitiveASCII("ke", "key"));
    const struct {
        std::string text;
        bool expected;
    } embedded[] = {{"{", false}, {"x{}", false}, {"", false}, {" {} ", true}, {"\r\n{\"a\":1}\t", true}, {"{}x", false}};
    for (const auto& c : embedded) EXPECT_EQ(FS::mayBeEmbeddedJsonObject(c.text), c.expected) << c.text;
}

// Key and value must both fit: "info" under "message" is refused, and so is "WARN" under "level",
// as case counts.
TEST(ScrubberFastScan, SafeStructuralLeaves) {
    const struct {
        std::string key, value;
        bool expected;
    } cases[] = {
        {"level", "warn", true},
        {"level", "WARN", false},
        {"ts", "2024-01-01T00:00:00.000Z", true},
        {"ts", "2024-01-01 x", false},
        {"ts", "a024-01-01T00:00", false},
        {"schemaVersion", "1.2", true},
        {"schemaVersion", "1.2.3.4.5", false},
        {"SUPublicEDKey", "abcdEFGH1234+/==", true},
        {"SUPublicEDKey", "short", false},
        {"message", "info", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FS::isSafeStructuralLeaf(c.key, c.value), c.expected) << c.key << "=" << c.value;
}

bool clean(std::string_view line, const EnvironmentAnchors& anchors = {}) {
    return FP::isProvablyCleanUnescapedJsonBytes(line, {0, line.size()}, anchors);
}

// A false answer means only that the proof failed, not that the line holds a secret: "a/b" is
// enough. The run with a plus in it has no digit, so the rule for runs of upper case, lower case
// and digits is not what refuses it.
TEST(ScrubberJsonFastPath, CleanProof) {
    // The non-ASCII name does not by itself rule out a proof: the ASCII line below still passes
    // with it among the anchors.
    const EnvironmentAnchors anchors({"/home/ann"}, {}, {"annabel", "J\xC3\xBCrgen"}, {});
    EXPECT_TRUE(clean(R"({"ts":"2024","level":"info","msg":"window opened","n":3})", anchors));
    const struct {
        std::string line;
        const char* why;
    } notClean[] = {
        {"{", "one byte"},
        {"{\"m\":\"" + std::string(4090, 'a') + "\"}", "over 4096 bytes"},
        {R"({"m":"a/b"})", "slash"},
        {R"({"m":"a@b"})", "at"},
        {R"({"m":"PaSsage"})", "stem in any case"},
        {R"({"m":"ANNABEL was here"})", "user name in another case"},
        {R"({"m":"J)" "\xC3\xBC" R"(rgen"})", "non-ASCII anchor with a non-ASCII line"},
        {R"({"m":"sk-x"})", "issued-key lead"},
        {R"({"m":"AKIA"})", "cloud lead"},
        {R"({"m":"xeyJ"})", "token start"},
        {R"({"m":"ntn_"})", "underscore prefix"},
        {R"({"m":"-----BEGIN "})", "key block"},
        {R"({"m":")" + std::string(20, 'a') + "B" + std::string(10, '1') + "c\"}", "mixed token run"},
        {R"({"m":"AbCdEfGhIjKlMnOpQrStUvWxYz+aBcDeFgHiJkLm"})", "base64 run split by a plus"},
        {R"({"m":"glpat-x"})", "platform token prefix"},
        {R"({"Pwd":"x"})", "short password key"},
        {R"({"m":"mysql -u root -px"})", "database client"},
        {R"({"m":"https%253A%252F%252Fh"})", "URL encoded twice"},
    };
    for (const auto& c : notClean) EXPECT_FALSE(clean(c.line, anchors)) << c.why;
    EXPECT_TRUE(clean(std::string(R"({"m":")") + std::string(4086, 'a') + "\"}"));  // 4096 bytes
}

// Every run of the line, one byte at a time: the definition the sampled search must meet.
bool longMixedRunByDefinition(std::string_view s) {
    std::size_t run = 0;
    bool upper = false, lower = false, digit = false;
    for (char c : s) {
        // The cast matters: a negative `char` handed to `std::isalnum` is undefined behaviour.
        const bool token = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '_' || c == '=';
        if (!token) {
            run = 0;
            upper = lower = digit = false;
            continue;
        }
        ++run;
        upper |= std::isupper(static_cast<unsigned char>(c)) != 0;
        lower |= std::islower(static_cast<unsigned char>(c)) != 0;
        digit |= std::isdigit(static_cast<unsigned char>(c)) != 0;
        // The kinds may come at any point of the run: 40 lower-case letters and then "A1" match at
        // byte 42, not at byte 32.
        if (run >= 32 && upper && lower && digit) return true;
    }
    return false;
}

// The sampled run search and the scan's stem search agree with plain definitions on random lines.
TEST(ScrubberJsonFastPath, SampledSearchesAgreeWithTheirDefinitions) {
    std::mt19937 random(7);
    // Only the blank, "." and ":" end a token run, so runs of 32 bytes do turn up.
    const std::string alphabet = "aB3 .-_=KkEeYy:";
    for (int round = 0; round < 5000; ++round) {
        std::string s(static_cast<std::size_t>(random() % 150), ' ');
        for (char& c : s) c = alphabet[random() % alphabet.size()];
        const bool sampled = FP::mayHave32ByteMixedTokenRun(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        EXPECT_EQ(sampled, longMixedRunByDefinition(s)) << s;
        EXPECT_EQ(FS::scanUTF8(s).has(Flag::hasMixedTokenRun), longMixedRunByDefinition(s)) << s;
        std::string lower = s;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The mark may stand anywhere in the line, even before the stem. "key" is the one stem
        // looked for, so letters added to the alphabet must not be able to spell another stem of
        // the scan.
        const bool keyValue = s.find_first_of(":=") != std::string::npos && lower.find("key") != std::string::npos;
        EXPECT_EQ(FS::scanUTF8(s).has(Flag::hasSecretKeyValue), keyValue) << s;
    }
}

// Brackets inside a string do not count, an escaped quote does not close one, and a second
// container after the first fails the line.
TEST(ScrubberJsonFastPath, BalancedContainersAndLineRanges) {
    const struct {
        std::string line;
        bool expected;
    } cases[] = {
        {"  {}", true}, {"[1,2]", true}, {"{}{}", false}, {"{\"a}", false}, {"[}", false},
        {"{\"a\":\"}\"}", true}, {"{\"a\":\"\\\"\"}", true}, {"{\"a\":[1}", false}, {"{\"a\":\"x}", false}, {"{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FP::isBalancedTopLevelJsonContainer(c.line, {0, c.line.size()}), c.expected) << c.line;
    using R = FP::ByteRange;
    // Ranges run from a start to the byte after the end and leave the line break out. A break at
    // the end of the text adds an empty last range, {2, 2}, while an empty text has no range at
    // all.
    EXPECT_EQ(FP::splitLineRanges("a\nb"), (std::vector<R>{{0, 1}, {2, 3}}));
    EXPECT_EQ(FP::splitLineRanges("a\n"), (std::vector<R>{{0, 1}, {2, 2}}));
    EXPECT_EQ(FP::splitLineRanges("ab"), (std::vector<R>{{0, 2}}));
    EXPECT_TRUE(FP::splitLineRanges("").empty());
}

}  // namespace
}  // namespace qel
