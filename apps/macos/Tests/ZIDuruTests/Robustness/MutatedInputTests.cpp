// Bad input never crashes a decoder: every accepted fixture input of every registered type, cut short,
// with bytes flipped, numbers out of every range, broken UTF-8 in its texts, or nesting at and past the
// reader's limit, must end in a decoded value or a decoding error, written as a valid outcome line.
// Under the sanitizers this also checks memory. One case per fixture file, so ctest runs them side by
// side; the mutations per input are bounded so the whole runs in seconds even under the sanitizers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Registry/Registry.h"
#include "Stream/JSONMembers.h"
#include "platform/json/JSONValue.h"
#include "platform/tests/support/OutcomeLines.h"

namespace qel {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(QEL_SOURCE_DIR) / "tools/qel-wire/fixtures";

struct Seed {
    std::string type;
    std::string input;
};

// The decoder a fixture line names: a registered type, "frame" for a whole control-stream frame, or
// "bridge" for a whole page message.
const registry::Decoder* decoderFor(std::string_view type) {
    static const registry::Decoder frame(registry::frameOutcome);
    static const registry::Decoder bridge(registry::bridgeOutcome);
    if (type == "frame") return &frame;
    if (type == "bridge") return &bridge;
    const auto* entry = registry::types().find(type);
    return entry == nullptr ? nullptr : &entry->outcome;
}

// The accepted inputs of one fixture file, as raw bytes ("raw" lines are strings holding the bytes).
std::vector<Seed> seedsOf(const std::filesystem::path& file) {
    std::vector<Seed> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto members = JSONMembers::members(line);
        if (!members) continue;
        Seed seed;
        bool accepted = false;
        for (const auto& m : *members) {
            if (m.key == "type") seed.type = JSONMembers::decodeString(m.value).value_or("");
            if (m.key == "input") seed.input = m.value;
            if (m.key == "raw") seed.input = JSONMembers::decodeString(m.value).value_or("");
            if (m.key == "expect") accepted = outcome::isSuccess(m.value);
        }
        if (accepted && decoderFor(seed.type) != nullptr) out.push_back(std::move(seed));
    }
    return out;
}

std::vector<std::string> fixtureFiles() {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kFixtures)) {
        if (entry.path().extension() == ".jsonl") out.push_back(entry.path().lexically_relative(kFixtures).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Decodes and checks that the decode ended in a value or a failure, as one valid outcome line; a value
// must survive its round trip (encode, decode, encode again) in the record's own writing and in the
// computer wire's canonical one.
void survives(std::string_view type, const std::string& text, std::string_view mutation) {
    std::string line;
    ASSERT_NO_THROW(line = (*decoderFor(type))(text)) << type << " (" << mutation << "): " << text.substr(0, 300);
    EXPECT_TRUE(outcome::isOutcomeLine(line)) << type << " (" << mutation << "): " << text.substr(0, 300) << "\n  -> "
                                              << line.substr(0, 300);
    if (!outcome::isSuccess(line)) return;
    if (type == "frame") {
        EXPECT_EQ(registry::frameOutcome(outcome::valueOf(line)), line) << "(" << mutation << "): " << text.substr(0, 300);
        return;
    }
    if (type == "bridge") {
        EXPECT_EQ(registry::bridgeOutcome(outcome::valueOf(line)), line) << "(" << mutation << "): " << text.substr(0, 300);
        return;
    }
    const auto* entry = registry::types().find(type);
    if (entry->roundTrip == nullptr) return;  // a bare decoder: its written form is not its read form
    for (const json::WriterOptions options : {json::WriterOptions{}, ComputerWireCoding::kWriterOptions}) {
        EXPECT_EQ(entry->roundTrip(text, options).problem, "") << type << " (" << mutation << "): " << text.substr(0, 300);
    }
}

// Where the tokens of a JSON text start and end (outside strings for numbers; whole strings with quotes).
struct Token {
    std::size_t at;
    std::size_t size;
};
void scanTokens(const std::string& s, std::vector<Token>& numbers, std::vector<Token>& strings) {
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '"') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
            strings.push_back({i, std::min(j + 1, s.size()) - i});
            i = j + 1;
        } else if (s[i] == '-' || (s[i] >= '0' && s[i] <= '9')) {
            std::size_t j = i + 1;
            while (j < s.size() && std::string_view("0123456789.eE+-").find(s[j]) != std::string_view::npos) ++j;
            numbers.push_back({i, j - i});
            i = j;
        } else {
            ++i;
        }
    }
}

// At most `limit` of the items, spread evenly, first and last included.
template <class T>
std::vector<T> spread(const std::vector<T>& items, std::size_t limit) {
    if (items.size() <= limit) return items;
    std::vector<T> out;
    for (std::size_t k = 0; k < limit; ++k) out.push_back(items[k * (items.size() - 1) / (limit - 1)]);
    return out;
}

std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string d;
    for (std::size_t i = 0; i < depth; ++i) d += open;
    d += inner;
    for (std::size_t i = 0; i < depth; ++i) d += close;
    return d;
}

void mutate(const Seed& seed, std::mt19937& rng) {
    const std::string& s = seed.input;
    const auto& type = seed.type;

    // Cut short: at every byte of short inputs, at 200 places of long ones.
    const std::size_t step = s.size() > 400 ? s.size() / 200 : 1;
    for (std::size_t cut = 0; cut < s.size(); cut += step) survives(type, s.substr(0, cut), "cut");
    if (!s.empty()) survives(type, s.substr(0, s.size() - 1), "cut");

    // Flipped bits and replaced bytes at random places.
    static constexpr char kBytes[] = {'"', '\\', '{', '}', '[', ']', ',', ':', '0', '-', 'e', 'n', '\x80', '\xff', ' ', '\0'};
    for (int k = 0; k < 32 && !s.empty(); ++k) {
        std::string m = s;
        const std::size_t at = rng() % m.size();
        if (k % 2 == 0) {
            m[at] = kBytes[rng() % sizeof kBytes];
        } else {
            m[at] = static_cast<char>(m[at] ^ (1 << (rng() % 8)));
        }
        survives(type, m, "flip");
    }

    std::vector<Token> numbers, strings;
    scanTokens(s, numbers, strings);

    // Numbers out of every range a member can have, at most 12 places per input.
    static constexpr const char* kNumbers[] = {
        "1e308", "-1e308", "1e400", "4.9e-324", "123456789012345678901234567890", "-123456789012345678901234567890",
        "9223372036854775807", "9223372036854775808", "-9223372036854775808", "-9223372036854775809",
        "18446744073709551616", "-0", "-0.0", "0.5", "1.5", "3.0000000000000001", "1e2", "\"1\"", "null", "true"};
    for (const Token& t : spread(numbers, 12)) {
        for (const char* replacement : kNumbers) {
            std::string m = s;
            m.replace(t.at, t.size, replacement);
            survives(type, m, "number");
        }
    }

    // Broken UTF-8 and odd escapes inside texts (member names included), at most 8 places per input.
    static constexpr const char* kTexts[] = {"\xff", "\xc3", "\xed\xa0\x80", "\xc0\xaf", "\xf4\x90\x80\x80",
                                             "\\ud800", "\\udc00\\ud800", "\\u0000", "\\x", "\xe2\x80\xae", "\r\n"};
    for (const Token& t : spread(strings, 8)) {
        for (const char* inserted : kTexts) {
            std::string m = s;
            m.insert(t.at + 1, inserted);
            survives(type, m, "text");
        }
        // A text far past any bound.
        std::string m = s;
        m.replace(t.at, t.size, "\"" + std::string(70000, 'x') + "\"");
        survives(type, m, "long text");
    }

    // Each member value replaced by nesting at and past the reader's limit (the document's own level
    // counts too), at most 4 places per input.
    std::vector<std::size_t> valueStarts;
    for (const Token& t : strings) {
        if (t.at + t.size < s.size() && s[t.at + t.size] == ':') valueStarts.push_back(t.at + t.size + 1);
    }
    for (std::size_t at : spread(valueStarts, 4)) {
        std::size_t end = at;
        int level = 0;
        bool inString = false;
        for (; end < s.size(); ++end) {
            const char c = s[end];
            if (inString) {
                if (c == '\\') ++end;
                else if (c == '"') inString = false;
                continue;
            }
            if (c == '"') inString = true;
            else if (c == '[' || c == '{') ++level;
            else if (c == ']' || c == '}') {
                if (level == 0) break;
                --level;
            } else if (c == ',' && level == 0) break;
        }
        for (std::size_t depth : {json::kMaxDepth - 2, json::kMaxDepth - 1, json::kMaxDepth}) {
            std::string m = s;
            m.replace(at, end - at, nested(depth, "[", "", "]"));
            survives(type, m, "nested array");
            m = s;
            m.replace(at, end - at, nested(depth, R"({"a":)", "1", "}"));
            survives(type, m, "nested object");
        }
    }
}

class MutatedInput : public ::testing::TestWithParam<std::string> {};

TEST_P(MutatedInput, EndsInAValueOrADecodingError) {
    const auto seeds = seedsOf(kFixtures / GetParam());
    std::mt19937 rng(static_cast<std::uint32_t>(std::hash<std::string>{}(GetParam())));
    for (const auto& seed : seeds) {
        mutate(seed, rng);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MutatedInput, ::testing::ValuesIn(fixtureFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                                 else if (c == '.') break;
                                 else name += '_';
                             }
                             return name;
                         });

// Every registered type, with or without accepted fixture lines, meets nesting at and past the limit
// and values of every JSON kind.
TEST(MutatedInput, EveryTypeMeetsDeepNestingAndEveryKindOfValue) {
    for (const auto& [name, entry] : registry::types().all()) {
        for (std::size_t depth : {json::kMaxDepth - 1, json::kMaxDepth, json::kMaxDepth + 1, json::kMaxDepth * 4}) {
            survives(name, nested(depth, "[", "", "]"), "nested array");
            survives(name, nested(depth, R"({"a":)", "1", "}"), "nested object");
        }
        for (const char* text : {"", " ", "null", "true", "0", "-0", "1e400", "\"\"", "[]", "{}", "[{}]", R"({"":null})",
                                 R"({"type":null})", R"({"kind":"\u0000"})"}) {
            survives(name, text, "kind");
        }
    }
}

// The generic value reader recurses: nesting at and past the limit ends in an error, never a crash.
TEST(MutatedInput, GenericValuesNestAtMostToTheLimit) {
    for (std::size_t depth : {json::kMaxDepth - 1, json::kMaxDepth, json::kMaxDepth + 1, json::kMaxDepth * 4}) {
        for (const std::string& text : {nested(depth, "[", "", "]"), nested(depth, R"({"a":)", "1", "}")}) {
            std::string line;
            ASSERT_NO_THROW(line = json::decodeOutcome<JSONValue>(text)) << depth;
            EXPECT_TRUE(outcome::isOutcomeLine(line)) << depth;
            if (depth != json::kMaxDepth) {
                EXPECT_EQ(outcome::isSuccess(line), depth < json::kMaxDepth) << depth << ": " << line.substr(0, 300);
            }
        }
    }
}

}  // namespace
}  // namespace qel
