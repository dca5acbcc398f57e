// What a line costs: the key-value rule reads a line once however its secret words are arranged (a
// line four times as long costs about four times as much, not sixteen), and a file's budget is checked
// often enough that a file of costly lines stops within about one line of its deadline.

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Diagnostics/Scrubber/Sequences/ReusedBlocks.h"
#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Readings/ScrubberLineWindow.h"
#include "Diagnostics/Scrubber/Rules/ScrubberPatterns.h"
#include "Diagnostics/Scrubber/Rules/ScrubberRules.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberCostLines.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "platform/runtime/Sanitizers.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace qel {
namespace {

namespace DS = DiagnosticsScrubber;
namespace Rules = DiagnosticsScrubberRules;
using scrubber_test::kNone;
using scrubber_test::kNoDeadline;

std::uint64_t threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::string repeatedTo(std::string_view unit, std::size_t bytes, std::string_view end) {
    std::string line;
    while (line.size() + end.size() < bytes) line += unit;
    return line + std::string(end);
}

// Pages this thread has faulted in so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// The least processor time of a few runs of `run`.
template <class F>
std::uint64_t leastCpuNs(F run, int runs = 3) {
    std::uint64_t best = UINT64_MAX;
    for (int i = 0; i < runs; ++i) {
        const std::uint64_t start = threadCpuNs();
        run();
        best = std::min(best, threadCpuNs() - start);
    }
    return best;
}

// Runs of secret words that end in "=" or ":" with no usable value: one 16 KiB line against four of
// 4 KiB. A rule that costs the square of the length takes four times as long for the long line.
TEST(ScrubberCost, KeyValueRuleIsLinearInTheLine) {
    for (const char* unit : {"password", "pwd", "secret_token", "passwordpassword="}) {
        for (const char* end : {"=", ":", "= ", "=;"}) {
            const std::string shortLine = repeatedTo(unit, 4096, end);
            const std::string longLine = repeatedTo(unit, 16384, end);
            std::int64_t hits = 0;
            const std::uint64_t four = leastCpuNs([&] {
                for (int i = 0; i < 4; ++i) (void)Rules::applyPlainKvRedaction(shortLine, hits);
            });
            const std::uint64_t one = leastCpuNs([&] { (void)Rules::applyPlainKvRedaction(longLine, hits); });
            EXPECT_LT(one, 2 * four + 2'000'000) << unit << end << ": " << one / 1000 << " us against " << four / 1000 << " us";
        }
    }
}

// A pair read at a key inside a match's value costs what it reads: where every pair runs on to the
// line's end ("password=password=..."), each read takes a thousand units, and the rules stop reading
// pairs after about one more reading of the line, not after a count of reads that each cost that much.
TEST(ScrubberCost, PairReadsAreCountedByWhatTheyRead) {
    for (const char* unit : {"password=", "token:", "passwordpassword="}) {
        const std::string line = repeatedTo(unit, 16384, "");
        const std::uint64_t before = Rules::patternSearchCount();
        std::int64_t hits = 0;
        (void)Rules::applyPlainKvRedaction(line, hits);
        EXPECT_LE(Rules::patternSearchCount() - before, 40u) << unit;
    }
}

// The further reading judges a name that a sequence's final letter starts only where it is a key, its
// value after it: near a coloured line's end every sequence starts a new name that runs to the end, and
// judging each would cost a pattern search a sequence that neither plain reading makes.
TEST(ScrubberCost, NamesWithoutAValueCostTheFurtherReadingNoSearch) {
    const std::string e = "\x1b";
    for (const std::string& unit : {e + "[Btsecret" + e + "[0m", e + "[Apassword" + e + "[m ", e + "[Ktoken" + e + "[1m"}) {
        const auto searches = [](const std::string& line) {
            const std::uint64_t before = Rules::patternSearchCount();
            (void)Rules::scrubSingleLine(line, kNone, true);
            return Rules::patternSearchCount() - before;
        };
        const std::uint64_t plain = searches(repeatedTo(scrubber_test::withoutSequences(unit), 16384, "")) +
                                    searches(repeatedTo(scrubber_test::withBlanks(unit), 16384, ""));
        EXPECT_LE(searches(repeatedTo(unit, 16384, "")), plain + 8) << unit;
    }
}

// The key-value patterns are tried only where a key that may name a secret starts, before its
// separator: on generated texts of keys, quotes, escapes, separators and placeholders, they find there
// exactly what their own search finds.
TEST(ScrubberCost, KeyValuePatternsTriedAtKeysFindWhatTheirSearchFinds) {
    const char* const pieces[] = {"password", "token", "api_key", "x", "K", "\xC5\xBF" "ecret", "\xE2\x84\xAA" "ey", "\\\\\\\"", "\\\"",
                                  "\"", "'", "\\", "\\n", "=", ":", " ", "\t", "-", "_", "<redacted-token>", "Hq7Zx2Wv9K", ",", "/"};
    std::mt19937_64 rng(3);
    for (const text::Regex* pattern : {&ScrubberPatterns::shared().plainKv, &ScrubberPatterns::shared().escapedKv}) {
        for (int i = 0; i < 3000; ++i) {
            std::string line;
            for (std::size_t n = 1 + rng() % 12; n > 0; --n) line += pieces[rng() % std::size(pieces)];
            const std::u16string wide = text::toUtf16(line);
            const std::vector<text::RegexMatch> expected = pattern->findAllMatches(wide).value();
            const std::vector<text::RegexMatch> found = Rules::keyValueMatches(*pattern, wide);
            ASSERT_EQ(found.size(), expected.size()) << line;
            for (std::size_t k = 0; k < found.size(); ++k) {
                EXPECT_EQ(found[k].range, expected[k].range) << line;
                EXPECT_EQ(found[k].groups, expected[k].groups) << line;
            }
        }
    }
}

// Inside a long line only its window meets the rules: a line of 1 MiB costs about what one of 16 KiB does.
TEST(ScrubberCost, ALongLineCostsItsWindow) {
    for (const char* unit : {"passwordpassword=", "pwd", "password= "}) {
        const std::string window = repeatedTo(unit, 16384, "=");
        const std::string mebibyte = repeatedTo(unit, std::size_t{1} << 20, "=");
        const std::uint64_t one = leastCpuNs([&] { (void)Rules::scrubSingleLine(window, kNone, true); });
        const std::uint64_t big = leastCpuNs([&] { (void)Rules::scrubSingleLine(mebibyte, kNone, true); });
        EXPECT_LT(big, 3 * one + 5'000'000) << unit << ": " << big / 1000 << " us against " << one / 1000 << " us";
    }
}

// In every pipeline a long line costs what its window holds, not its length: only the window is decoded
// (invalid UTF-8, which decoding makes three times as long, included) and read. The line is 256 windows
// long and is still scanned and copied whole, which a loaded machine slows most: the bound, what 32
// windows cost, leaves room for that and still fails a line that is read whole.
TEST(ScrubberCost, ALongLineCostsItsWindowInEveryPipeline) {
    const struct {
        const char* name;
        std::string (*run)(const std::string&);
        const char* unit;
    } cases[] = {
        {"plain text, invalid UTF-8", [](const std::string& line) { return scrubber_test::text(line).bytes; }, "\xff"},
        {"plain text", [](const std::string& line) { return scrubber_test::text(line).bytes; }, "password= "},
        {"JSON lines, invalid UTF-8", [](const std::string& line) { return scrubber_test::lines(line).bytes; }, "a\xfe"},
        {"free text", [](const std::string& line) { return DS::scrubText(line, kNone).text; }, "pwd "},
    };
    for (const auto& c : cases) {
        const std::string window = repeatedTo(c.unit, 16384, "");
        const std::string big = repeatedTo(c.unit, std::size_t{4} << 20, "");
        const std::uint64_t one = leastCpuNs([&] { (void)c.run(window); });
        const std::uint64_t many = leastCpuNs([&] { (void)c.run(big); });
        EXPECT_LT(many, 32 * one + 10'000'000) << c.name << ": " << many / 1000 << " us against " << one / 1000 << " us";
    }
}

// Lines of short secret pairs that each carry a terminal escape sequence are read two ways, without the
// sequences and with a blank for each: a 16 KiB line of them costs about twice what the costlier of those
// readings costs as a 16 KiB line of its own (the scrubber benchmark's SequenceLine figures). The bound
// leaves room for a loaded machine and still fails a line that is read many times over.
TEST(ScrubberCost, SequencesAtMostDoubleALinesCost) {
    const std::string e = "\x1b";
    for (const std::string& unit : {"password=x" + e + "[1my ", "pwd=x" + e + "[1my,\t", "\"pwd\": " + e + "[1m",
                                    e + "[1mpassword=", "token=" + e + "[1mab" + e + "[0m; ", std::string(R"(pwd=x\u{1B}[1my )"),
                                    // Every sequence before one long run of tabs, which is read once.
                                    std::string(R"(\e[1m)") + "\t\t" + e + "[K"}) {
        const std::string line = repeatedTo(unit, 16384, "");
        const std::string joined = repeatedTo(scrubber_test::withoutSequences(unit), 16384, "");
        const std::string blanked = repeatedTo(scrubber_test::withBlanks(unit), 16384, "");
        // Runs taken in turns, so that the machine's load weighs on each alike; the least of each counts.
        std::uint64_t with = UINT64_MAX, joinedCost = UINT64_MAX, blankedCost = UINT64_MAX;
        for (int i = 0; i < 5; ++i) {
            with = std::min(with, leastCpuNs([&] { (void)Rules::scrubSingleLine(line, kNone, true); }, 1));
            joinedCost = std::min(joinedCost, leastCpuNs([&] { (void)Rules::scrubSingleLine(joined, kNone, true); }, 1));
            blankedCost = std::min(blankedCost, leastCpuNs([&] { (void)Rules::scrubSingleLine(blanked, kNone, true); }, 1));
        }
        const std::uint64_t without = std::max(joinedCost, blankedCost);
        EXPECT_LT(with, 3 * without + 5'000'000) << unit << ": " << with / 1000 << " us against " << without / 1000 << " us";
    }
}

// Line after line dense with sequences, each view lists thousands of them: freed, blocks that large
// go back to the system at the heap's top and are faulted in again page by page for the next line,
// which costs several times the line's own work. Heaps left with their top trimmed (as another
// workload may leave them), such lines fault in almost no new pages once the first has been read.
TEST(ScrubberCost, LinesDenseWithSequencesFaultInNoPagesLineAfterLine) {
    if (runtime::kSanitizedAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks apart";
    const std::string e = "\x1b";
    const struct {
        const char* name;
        std::string unit;
    } lines[] = {{"colour codes", e + "[1mA" + e + "[0m"},
                 {"8-bit colour codes", "\xC2\x9B" "1mA"},
                 {"cursor saves", e + "7"},
                 {"final letters that lead keys", "a " + e + "[AKIAQ9ZWM2RZT7VLP3NC "},
                 {"final letters that lead key words", "x" + e + "[pass"}};
    for (const auto& [name, unit] : lines) {
        const std::string line = repeatedTo(unit, 16384, "");
        (void)Rules::scrubSingleLine(line, kNone, true);
        malloc_trim(0);
        (void)Rules::scrubSingleLine(line, kNone, true);
        constexpr int kLines = 20;
        const long before = minorFaults();
        for (int i = 0; i < kLines; ++i) (void)Rules::scrubSingleLine(line, kNone, true);
        EXPECT_LT(minorFaults() - before, kLines) << name;
    }
}

// A coloured line's views are each as long as the line: their texts go back to the thread's kept blocks
// for its next line, as their sequence lists do (a line with few sequences has a short list).
TEST(ScrubberCost, AColouredLinesViewTextsAreKeptForTheNextLine) {
    std::thread([] {
        const std::string line = repeatedTo(std::string(2000, 'a') + " \x1b[1mb\x1b[0m ", 20'000, "");
        (void)Rules::scrubSingleLine(line, kNone, true);
        void* const kept = ReusedBlocks::Kept::forThisThread().take(16 * 1024);
        EXPECT_NE(kept, nullptr);
        if (kept != nullptr) ReusedBlocks::deallocate(kept, 16 * 1024);
    }).join();
}

using scrubber_test::everyEntryPoint;

// `line` with every match of `word` (any letter case) highlighted as grep --color=always writes it.
std::string highlighted(std::string_view line, std::string_view word) {
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + word.size())) {
        out.append(line.substr(copied, at - copied));
        out += "\x1b[01;31m\x1b[K";
        out.append(line.substr(at, word.size()));
        out += "\x1b[m\x1b[K";
        copied = at + word.size();
    }
    out.append(line.substr(copied));
    return out;
}

// Everyday coloured output shows the rules something new at dozens of places a line (grep's highlight
// glues each key name's pieces apart): a secret-free line is never dropped whole, in any entry point,
// and comes back as it was; a line whose keys hold values still loses each of them. Only a search that
// gave up fails a line whole.
TEST(ScrubberCost, ColouredToolOutputIsNeverDroppedWhole) {
    const auto repeated = [](std::string_view unit, int times) {
        std::string line;
        for (int i = 0; i < times; ++i) line += unit;
        return line;
    };
    const struct {
        std::string line;
        const char* word;
    } clean[] = {
        {repeated("const{accessToken:t,refreshToken:r,idToken:i}=e;", 11), "token"},
        {repeated("const{password:p,oldPassword:o,newPassword:n}=e;", 11), "password"},
        {repeated("const{secret:s,clientSecret:c,secretName:n}=e;", 11), "secret"},
        {"[" + repeated("{\"tokenCount\":3,\"maxTokens\":10,\"tokenizer\":\"bpe\"},", 20) + "{}]", "token"},
        {repeated("if(x.secretStore&&x.secretsManager)return x.secretId;", 40), "secret"},
    };
    for (const auto& c : clean) {
        const std::string line = highlighted(c.line, c.word);
        ASSERT_GT(line.size(), c.line.size() + 30 * 14) << c.line;
        for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
            if (std::string_view(pipeline.name) == "scrubInlineSummary") continue;  // it collapses white space and cuts
            const std::string out = pipeline.run(line);
            // Nothing taken out: no placeholder of any kind.
            EXPECT_EQ(out.find("<redacted"), std::string::npos) << pipeline.name << ": " << out;
        }
    }
    // With values, and a key whose value a highlight's final letter starts, at more than a hundred places.
    std::string withValues;
    for (int i = 0; i < 120; ++i) withValues += "\x1b[password=Hq7Zx2Wv" + std::to_string(1000 + i) + " ";
    for (const std::string& line : {highlighted(repeated("{\"accessToken\":\"Hq7Zx2Wv9KLm4Pq8\",\"idToken\":\"Hq7Zx2Wv9KLm4Pq8\"},", 30), "token"),
                                    withValues}) {
        for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
            const std::string out = pipeline.run(line);
            EXPECT_EQ(out.find(DiagnosticsScrubberLineWindow::kUnscannedLine), std::string::npos) << pipeline.name;
            EXPECT_EQ(out.find("Hq7Zx2Wv"), std::string::npos) << pipeline.name << ": " << out;
        }
    }
}

// The meter's own bound for a line in an entry point, by the bytes it reads: the JSON ones read the line
// as a JSON object's string.
std::uint64_t meterBoundOf(const scrubber_test::Pipeline& pipeline, const std::string& line) {
    const std::string_view name = pipeline.name;
    const std::size_t bytes = name == "JSON lines, object" || name == "JSON document" ? scrubber_test::jsonQuoted(line).size() + 9 : line.size();
    return scrubber_test::kLineUnitsPerByte * bytes + scrubber_test::kLineUnitsPerLine;
}

// The units a run reads (text::WorkMeter): what the rules' own readers and their patterns read.
template <class F>
std::uint64_t unitsReadBy(F run) {
    const text::WorkMeter meter;
    run();
    return meter.units();
}

// Lines as a cost search finds them: keys, query keys, blank runs of hundreds, control strings (a DCS, an
// SOS holding a key, a title), colour, values and separators, in random mixes, up to 16 KiB.
std::vector<std::string> generatedCostLines(std::size_t count, std::uint64_t seed) {
    const std::string e = "\x1b";
    const std::vector<std::string> pieces = {
        "token: ", "password=", "?access_token=", "api_key", "Authorization: Bearer ", "Cookie: ", "secret", "\"client_secret\": ",
        "pwd=", "2FZ9 ", "Hq7Zx2Wv9KLm4Pq8", "AKIAQ9ZWM2RZT7VLP3NC", "eyJhbGciOi", "ann@example.org", "=", ":", "\"", "'", "\\",
        "\\n", "/Users/ann/", ",", ";", "word ", e + "[1m", e + "[0m", e + "[K", e + "[01;31m" + e + "[K", e + "Pq#0;2;0;0;0" + e + "\\",
        e + "Xtoken: " + e + "\\", e + "]0;password=\x07", e + "]8;;https://a.example/?token=x" + e + "\\", "\xC2\x9B" "1m", e + "[p",
        e + "[A", "\\u001b[1m", "\t"};
    std::mt19937_64 rng(seed);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string unit;
        for (std::size_t n = 1 + rng() % 10; n > 0; --n) {
            if (rng() % 4 == 0) {
                unit += std::string(1 + rng() % 1200, rng() % 3 == 0 ? '\t' : ' ');
            } else {
                unit += pieces[rng() % pieces.size()];
            }
        }
        const std::size_t bytes = std::size_t{1} << (6 + rng() % 9);  // 64 bytes to 16 KiB
        lines.push_back(repeatedTo(unit, bytes, ""));
    }
    return lines;
}

// The lines a cost search found, with and without sequences, and lines of many keys, blanks and sequences.
std::vector<std::string> searchedCostLines() {
    const std::string e = "\x1b";
    const std::string unit = "2FZ9 token: " + std::string(1110, ' ') + "?access_token= ";
    std::vector<std::string> lines = {
        repeatedTo(unit, 16384, ""),
        repeatedTo(unit + e + "[1m", 16384, ""),
        repeatedTo(e + "Pq#0;2;0;0;0" + e + "\\ 2FZ9 " + e + "Xtoken: " + e + "\\" + std::string(400, ' ') + "?access_token= ", 16384, ""),
        repeatedTo(e + "Xpassword=" + e + "\\" + std::string(580, ' ') + "?access_token= " + e + "P1" + e + "\\ token: " + std::string(240, ' ') + "x", 16384,
                   ""),
        repeatedTo("token: " + std::string(16000, ' '), 16384, "x"),
        repeatedTo("password=", 16384, ""),
        repeatedTo("token: \t", 16384, ""),
        repeatedTo(e + "[1mpassword=" + e + "[0m ", 16384, ""),
        repeatedTo(e + "[password=Hq7Zx2Wv9K ", 16384, ""),
        repeatedTo("\"token\": \"" + std::string(300, ' '), 16384, ""),
        repeatedTo("Cookie: a=" + std::string(200, ' '), 16384, ""),
        repeatedTo("Authorization: Bearer " + std::string(500, '\t'), 16384, "x"),
        // One scheme after an authorization key before a run of 15,000 blanks or tabs: the look-ahead
        // that tells a token from a key before its placeholder reads the run whole.
        "Authorization: Bearer " + std::string(15'000, ' ') + "x",
        "Authorization: Bearer null" + std::string(15'000, '\t') + ":",
        "proxy-authorization=Basic " + std::string(15'000, ' ') + "=",
    };
    return lines;
}

// The work on a line is linear in its length, whatever the line, in every entry point: its count of units
// (which stand for time: text::WorkMeter) is bounded per byte of the line on generated and searched lines.
// The costliest of them, a cookie header before runs of tabs in a JSON object, counts 110 a byte. Nothing
// is kept from one line for the next, so a line read again costs the same count.
TEST(ScrubberCost, TheWorkOnALineIsBoundedPerByte) {
    constexpr std::uint64_t kUnitsPerByte = scrubber_test::kLineUnitsPerByte, kUnitsPerLine = scrubber_test::kLineUnitsPerLine;
    std::vector<std::string> lines = searchedCostLines();
    for (std::string& line : generatedCostLines(60, 5)) lines.push_back(std::move(line));
    for (const std::string& line : lines) {
        for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
            const std::uint64_t first = unitsReadBy([&] { (void)pipeline.run(line); });
            const std::uint64_t again = unitsReadBy([&] { (void)pipeline.run(line); });
            EXPECT_LE(first, kUnitsPerByte * line.size() + kUnitsPerLine) << pipeline.name << ", " << line.size() << " bytes: " << line.substr(0, 200);
            EXPECT_EQ(first, again) << pipeline.name << ": " << line.substr(0, 200);
        }
    }
}

// No line costs more than kOrdinaryLines ordinary lines of its length, nor more than the meter's own bound
// (kLineUnitsPerByte a byte of what the entry point reads and kLineUnitsPerLine), in any entry point: the
// lines that cost most before, lines of keys dense with quotes where a control string's end is in doubt or
// escapes are written out, lines of random units of keys, separators, quotes and escapes at every length
// from 64 bytes to 16 KiB, and the costliest such lines a climb finds (each step keeps the costlier of two
// lines, counted in plain text at 256 bytes), each then read at every length, and at lengths around the 4
// KiB cut (where a line, or the JSON object that holds it, is read as its kept bytes and as its window), in
// every entry point. The meter counts work, not time: the search finds the same lines on any machine.
TEST(ScrubberCost, NoLineCostsMoreThanTwentyOrdinaryLinesOfItsLength) {
    using namespace scrubber_test;
    const std::vector<Pipeline>& entries = everyEntryPoint();
    std::vector<std::size_t> everyLength(std::begin(kCostLineBytes), std::end(kCostLineBytes));
    everyLength.insert(everyLength.end(), std::begin(kAroundTheCutBytes), std::end(kAroundTheCutBytes));
    std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> ordinary;  // by entry point and length
    for (std::size_t e = 0; e < entries.size(); ++e) {
        for (const std::size_t bytes : everyLength) {
            const std::string line = ordinaryLine(bytes);
            ordinary[{e, bytes}] = unitsReadBy([&] { (void)entries[e].run(line); });
        }
    }
    const auto bound = [&](std::size_t e, std::size_t bytes) { return kOrdinaryLines * ordinary.at({e, bytes}); };
    std::size_t lines = 0, over = 0;
    const auto check = [&](const std::string& what, const std::string& line) {
        ++lines;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            const std::uint64_t units = unitsReadBy([&] { (void)entries[e].run(line); });
            if (units <= bound(e, line.size()) && units <= meterBoundOf(entries[e], line)) continue;
            // The first few in full; the count of the rest.
            if (++over <= 12) {
                ADD_FAILURE() << entries[e].name << ", " << what << " at " << line.size() << " bytes: " << units << " units, "
                              << units / line.size() << " a byte, " << units / std::max<std::uint64_t>(ordinary.at({e, line.size()}), 1)
                              << " times an ordinary line";
            }
        }
    };
    const auto named = [](const std::vector<std::size_t>& picks) {
        std::string name;
        for (const std::size_t pick : picks) name += "[" + std::string(kCostSearchUnits[pick]) + "]";
        return name;
    };
    for (const CostFamily& family : costlyFamilies()) {
        for (const std::size_t bytes : everyLength) check(family.name, repeatedToBytes(family.unit, bytes));
    }
    std::mt19937_64 rng(93);
    constexpr std::size_t kRandomLines[] = {120, 80, 40, 8, 3};  // at each length of kCostLineBytes
    for (std::size_t i = 0; i < std::size(kCostLineBytes); ++i) {
        for (std::size_t n = 0; n < kRandomLines[i]; ++n) {
            const std::vector<std::size_t> picks = randomCostPicks(rng);
            check(named(picks), costSearchLine(picks, kCostLineBytes[i]));
        }
    }
    constexpr int kClimbs = 6, kSteps = 40;
    constexpr std::size_t kClimbBytes = 256;
    const auto share = [&](const std::vector<std::size_t>& picks) {
        const std::string line = costSearchLine(picks, kClimbBytes);
        return static_cast<double>(unitsReadBy([&] { (void)entries[0].run(line); })) / static_cast<double>(bound(0, kClimbBytes));
    };
    for (int climb = 0; climb < kClimbs; ++climb) {
        std::vector<std::size_t> picks = randomCostPicks(rng);
        double best = share(picks);
        for (int step = 0; step < kSteps; ++step) {
            std::vector<std::size_t> next = mutatedCostPicks(picks, rng);
            if (const double nextShare = share(next); nextShare > best) picks = std::move(next), best = nextShare;
        }
        for (const std::size_t bytes : everyLength) check("climbed " + named(picks), costSearchLine(picks, bytes));
    }
    EXPECT_EQ(over, 0u) << "of " << lines << " lines in " << entries.size() << " entry points";
}

// A work limit ends the searches that would pass it, and only those: a search that saves states without
// end, one that tries every place of a long text, and a long one begun near the limit each fail with
// timeLimit, having counted no more than the limit; the same searches once the limit is gone, and short
// ones with room left, answer as without one; an inner limit ends where the outer one does if that comes
// first.
TEST(ScrubberCost, AWorkLimitEndsTheSearchesThatWouldPassIt) {
    const text::Regex states = *text::Regex::compile("^(?:a|b)*c"), places = *text::Regex::compile("x(?=y)");
    const std::u16string as(200'000, u'a');
    constexpr std::uint64_t kLimit = 50'000;
    const struct {
        const char* name;
        std::function<std::optional<text::SearchFailure>()> run;
    } cases[] = {
        {"states saved", [&] { return states.matchesAnywhere(as).failure(); }},
        {"places tried", [&] { return places.matchesAnywhere(as).failure(); }},
        {"at a place", [&] { return states.matchAtStart(as).failure(); }},
    };
    for (const auto& c : cases) {
        const text::WorkMeter meter;
        {
            const text::WorkLimit limit(kLimit);
            EXPECT_EQ(c.run(), text::SearchFailure::timeLimit) << c.name;
            EXPECT_LE(meter.units(), kLimit) << c.name;
            // Near the end: the next long search fails at once.
            const std::uint64_t spent = meter.units();
            EXPECT_EQ(states.matchesAnywhere(as).failure(), text::SearchFailure::timeLimit) << c.name;
            EXPECT_LE(meter.units() - spent, 2 * (text::WorkMeter::kUnitsPerMatcher + states.unitsPerSearch())) << c.name;
        }
        EXPECT_EQ(c.run(), std::nullopt) << c.name << ": the limit outlived itself";
    }
    // Room left: a short search answers as it does without a limit.
    {
        const text::WorkLimit limit(kLimit);
        EXPECT_TRUE(states.matchesAnywhere(u"ababc").value());
        EXPECT_FALSE(places.matchesAnywhere(u"xxxx").value());
    }
    // The states saved at the places before the engine's clock ticks count at the next place: a search
    // whose places each save a few and fail stops within the limit wherever the limit falls, near the
    // text's end too, where little room is left for states not yet counted.
    {
        const text::Regex fewStates = *text::Regex::compile("(?:a|b|c|d)(?:a|b|c|d)(?:a|b|c|d)x");
        const std::u16string text(20'000, u'a');
        const std::uint64_t whole = unitsReadBy([&] { (void)fewStates.matchesAnywhere(text).failed(); });
        for (std::uint64_t end = whole - 12'000; end < whole; end += 500) {
            const text::WorkMeter meter;
            {
                const text::WorkLimit limit(end);
                (void)fewStates.matchesAnywhere(text).failed();
            }
            EXPECT_LE(meter.units(), end);
        }
    }
    // Reads outside the engine: a step that asks once they passed the end stops there.
    {
        const text::WorkLimit limit(kLimit);
        text::WorkMeter::charge(kLimit);
        EXPECT_NO_THROW(text::WorkLimit::throwIfPassed());
        text::WorkMeter::charge(1);
        EXPECT_THROW(text::WorkLimit::throwIfPassed(), text::RegexSearchFailed);
    }
    EXPECT_NO_THROW(text::WorkLimit::throwIfPassed());
    // Nested: the nearer end holds, and the outer one again once the inner is gone.
    {
        const text::WorkLimit outer(kLimit);
        {
            const text::WorkLimit inner(100 * kLimit);
            const text::WorkMeter meter;
            EXPECT_TRUE(states.matchesAnywhere(as).failed());
            EXPECT_LE(meter.units(), kLimit);
        }
        EXPECT_TRUE(states.matchesAnywhere(as).failed());
    }
}

// Past its limit, a short share of the meter's bound, a line is withheld whole in every entry point
// (what the pipeline reads around the rules keeps it within the bound): keys dense with quotes where a
// control string's end is in doubt, each pair's value holding the next key, and the same before a
// secret pair, which goes with the rest.
TEST(ScrubberCost, ALineThatWouldPassItsLimitIsWithheldWhole) {
    const std::string dense = scrubber_test::repeatedToBytes("pwd=\"\x1b]0;token=\"\\e\\\\", 4160);
    for (const std::string& line : {dense, dense + " password=Hq7Zx2Wv9KLm4Pq8"}) {
        for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
            std::string out;
            const std::uint64_t units = unitsReadBy([&] { out = pipeline.run(line); });
            EXPECT_NE(out.find(DiagnosticsScrubberLineWindow::kUnscannedLine), std::string::npos) << pipeline.name;
            EXPECT_EQ(out.find("token="), std::string::npos) << pipeline.name;
            EXPECT_EQ(out.find("Hq7Zx2Wv"), std::string::npos) << pipeline.name;
            EXPECT_LE(units, meterBoundOf(pipeline, line)) << pipeline.name;
        }
    }
}

// Past its limit, a line's steps that read outside the engine stop too, at the next step: a long line of
// schemes and URLs ending in a web token and an unended title among broken characters spends its limit
// in the readings of its sequences, whose readers no search stops, and once read on past the meter's
// own bound in plain text.
TEST(ScrubberCost, ReadsOutsideTheEngineStopAtTheLinesLimit) {
    const std::string replacement = "\xEF\xBF\xBD", nul(1, '\0');
    std::string tail = "   eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.Jq5sW8eR2tY6uI9oP3aS " + nul + "`" + replacement + nul + nul + "1" + replacement +
                       "~++++'" + std::string(7, '\0') + std::string(11, '+') + "\x1b]0;" + std::string(18, '+') + "k+++>" + replacement + "\\\\\\";
    for (int i = 0; i < 22; ++i) tail += replacement;
    tail += "++++" + nul + "and then so" + replacement + replacement + "_" + replacement + nul + "\x01&@me";
    const std::string line = scrubber_test::repeatedToBytes("Bearer abcdefgh12 https://h.example/a?b=c ", 3905) + tail;
    for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
        const std::uint64_t units = unitsReadBy([&] { (void)pipeline.run(line); });
        EXPECT_LE(units, meterBoundOf(pipeline, line)) << pipeline.name;
    }
}

// The reads of pairs inside pairs stop when the line's allowance is spent, and a match then takes more;
// but a value glued to a header's name is found only by such a read (the header's own rule sees no name
// glued to a word), so that read is made whatever is left: a glued cookie header loses its value after
// any number of pairs that spent the allowance before it, in every entry point.
TEST(ScrubberCost, AGluedHeaderLosesItsValueAfterPairsThatSpentTheAllowance) {
    const std::string glued = "token: f96a6c4e3ebde1a560983c20d3d5a32c255af739Cookie: theme=dark; session=3667gh019vxhGyVHy7cykb";
    for (const std::string lead : {"pwd=\"pwd=\"pwd=\"pwd=\"pwd=\"\" ", "x=\"token=\"a\" token=\"b\" token=\"c\"\" "}) {
        for (const int times : {1, 4, 16, 64}) {
            std::string line;
            for (int i = 0; i < times; ++i) line += lead;
            line += glued;
            for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
                const std::string out = pipeline.run(line);
                EXPECT_EQ(out.find("3667gh019"), std::string::npos) << pipeline.name << ", " << times << " x " << lead << ": " << out.substr(out.size() - std::min<std::size_t>(out.size(), 160));
            }
        }
    }
}

// A line's key names are judged once each while the line is read, a few hundred at most: a line of more
// distinct names than are kept, each named twice, loses every value, and costs the same count read again.
TEST(ScrubberCost, ALineOfManyKeyNamesLosesEveryValue) {
    std::string line;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 400; ++i) line += "password_" + std::to_string(1000 + i) + "=Hq7Zx2Wv" + std::to_string(1000 + i) + " ";
    }
    for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
        if (std::string_view(pipeline.name) == "scrubInlineSummary") continue;  // it cuts the line
        std::string out;
        const std::uint64_t first = unitsReadBy([&] { out = pipeline.run(line); });
        EXPECT_EQ(out.find("Hq7Zx2Wv"), std::string::npos) << pipeline.name << ": " << out.substr(0, 300);
        EXPECT_EQ(unitsReadBy([&] { (void)pipeline.run(line); }), first) << pipeline.name;
    }
}

// The patterns read a run of blanks, of a name's bytes or of a cookie's value in one step: a key or a
// value before a run of hundreds of blanks or tabs saves no backtracking state a character (each a copy
// of the engine's whole state, which cost the searched lines a hundred times their reading). With a
// backtracking stack far smaller than a state a character needs, every searched line is read, not
// failed whole, in every entry point.
TEST(ScrubberCost, BlankRunsSaveNoStateABlank) {
    constexpr std::size_t kStackBytes = 256 * 1024;
    for (const std::string& line : searchedCostLines()) {
        for (const scrubber_test::Pipeline& pipeline : everyEntryPoint()) {
            const text::WorkMeter smallStack(kStackBytes);
            const std::string out = pipeline.run(line);
            EXPECT_EQ(out.find(DiagnosticsScrubberLineWindow::kUnscannedLine), std::string::npos) << pipeline.name << ": " << line.substr(0, 100);
        }
    }
}

// The meter counts what takes time: each kind of work a search or a reader does raises it by what that
// work counts, no less and not much more, so a meter that leaves any of them out (or counts what it
// should not) fails here.
TEST(ScrubberCost, TheMeterCountsWhatTakesTime) {
    using text::WorkMeter;
    namespace TE = ScrubberTerminalEscapes;
    const auto regex = [](const char* pattern) { return *text::Regex::compile(pattern); };
    constexpr std::uint64_t kLength = 100'000, kStates = 1000;
    const std::u16string as(kLength, u'a');
    const std::uint64_t matcher = WorkMeter::kUnitsPerMatcher;
    const std::string osc = repeatedTo("\x1b]0;title\x07", kLength, "");
    const std::uint64_t oscs = osc.size() / 10;
    const std::u16string keys = text::toUtf16(repeatedTo("name= ", kLength, ""));
    const text::Regex lookahead = regex("a(?=b)"), run = regex("^[ab]+"), x = regex("x"), twoGroups = regex("(x)(y)"), a = regex("a"),
                      states = regex("^(?:a|b)*c"), eightGroups = regex("^(?:(a)|(b)|(c)|(d)|(e)|(f)|(g)|(h))*z");
    // A frame holds two words and three a group: the eight groups' saved state counts more.
    EXPECT_GT(eightGroups.unitsPerState(), states.unitsPerState());
    EXPECT_GT(twoGroups.unitsPerSearch(), x.unitsPerSearch());
    const struct {
        const char* name;
        std::function<void()> run;
        std::uint64_t least, most;
    } cases[] = {
        // Every place a search tries: no match anywhere (each place saves the look-ahead's two states).
        {"places tried", [&] { (void)lookahead.findAll(as).value(); }, kLength, kLength + 2 * kLength * lookahead.unitsPerState() + matcher + 4 * lookahead.unitsPerSearch()},
        // Every place a search passes, by a pattern that saves no state (none of them starts a match).
        {"places tried, no state saved", [&] { (void)x.findAll(as).value(); }, kLength, kLength + matcher + 4 * x.unitsPerSearch()},
        // Every unit the key finder reads: names that hold no secret's stem, each before its separator, where
        // the key-value pattern is tried nowhere.
        {"keys read", [&] { (void)Rules::keyValueMatches(ScrubberPatterns::shared().plainKv, keys); }, keys.size(),
         2 * keys.size() + matcher + 4 * ScrubberPatterns::shared().plainKv.unitsPerSearch()},
        // Every unit a match spans: one match, tried at one place.
        {"units spanned", [&] { (void)run.findAll(as).value(); }, kLength, kLength + matcher + 4 * run.unitsPerSearch() + 4 * run.unitsPerState()},
        // Every state saved, by the frame copied: two a character (the loop's and the alternation's),
        // at the text's start only, and no match; fewer than the engine's clock ticks at.
        {"states saved", [&] { (void)states.findAll(std::u16string(kStates, u'a')).value(); }, 2 * kStates * states.unitsPerState(),
         (2 * kStates + 8) * states.unitsPerState() + matcher + 4 * states.unitsPerSearch()},
        {"states saved, 8 groups", [&] { (void)eightGroups.findAll(std::u16string(kStates, u'a')).value(); }, 2 * kStates * eightGroups.unitsPerState(),
         (9 * kStates + 8) * eightGroups.unitsPerState() + matcher + 4 * eightGroups.unitsPerSearch()},
        {"states saved past the clock's ticks", [&] { (void)states.findAll(std::u16string(12'345, u'a')).value(); }, 2 * 12'345 * states.unitsPerState(),
         (2 * 12'345 + 8) * states.unitsPerState() + matcher + 4 * states.unitsPerSearch()},
        // A search's fixed cost: a matcher made for each of a thousand searches of one unit.
        {"matchers made",
         [&] {
             for (int i = 0; i < 1000; ++i) (void)x.matchAtStart(u"a").value();
         },
         1000 * (matcher + x.unitsPerSearch()), 1000 * (matcher + x.unitsPerSearch() + x.unitsPerState())},
        // A search begun at each of a thousand and one places, by a pattern of two groups.
        {"searches begun",
         [&] {
             (void)twoGroups
                 .visitMatchesAtPlaces(std::u16string(1000, u'a'), [](std::size_t at) { return at; }, [](const text::RegexMatch&) { return true; })
                 .value();
         },
         matcher + 1001 * twoGroups.unitsPerSearch(), matcher + 1001 * (twoGroups.unitsPerSearch() + twoGroups.unitsPerState())},
        // A search begun for each next match.
        {"next matches", [&] { (void)a.findAll(as).value(); }, kLength * (a.unitsPerSearch() + 1),
         kLength * (a.unitsPerSearch() + 3 + a.unitsPerState()) + matcher},
        // Texts made UTF-16, UTF-8 and valid.
        {"UTF-16 copies", [&] { (void)text::toUtf16(std::string(kLength, 'a')); }, WorkMeter::unitsPerCopy(kLength), WorkMeter::unitsPerCopy(kLength)},
        {"UTF-8 copies", [&] { (void)text::fromUtf16(as); }, WorkMeter::unitsPerCopy(kLength), WorkMeter::unitsPerCopy(kLength)},
        {"valid copies", [&] { (void)text::withReplacements(std::string(kLength, '\xff')); }, WorkMeter::unitsPerCopy(kLength),
         WorkMeter::unitsPerCopy(kLength)},
        // What a reader outside the engine charges, in every meter alive.
        {"charges", [&] { WorkMeter::charge(kLength); }, kLength, kLength},
        {"charges in nested meters",
         [&] {
             const WorkMeter inner;
             WorkMeter::charge(kLength);
             EXPECT_EQ(inner.units(), kLength);
         },
         kLength, kLength},
        // The sequence reader, on a line of nothing but control strings: each byte and each sequence.
        {"sequences read", [&] { (void)TE::stripped(osc); }, osc.size() + oscs * TE::kUnitsPerSequence,
         osc.size() + oscs * TE::kUnitsPerSequence},
        // The rules' own reading of a line none of them changes.
        {"rules' reading", [&] { (void)Rules::scrubSingleLine(std::string(kLength / 4, 'a'), kNone, false); }, kLength / 4, 40 * kLength},
    };
    for (const auto& c : cases) {
        const std::uint64_t units = unitsReadBy(c.run);
        EXPECT_GE(units, c.least) << c.name << ": counts less than the work";
        EXPECT_LE(units, c.most) << c.name << ": counts more than the work";
    }
}

// Saved states count alike on either side of the engine's clock ticks (every so many states, measured from
// the engine in use): a search's count grows by the same units a character however many ticks it passes,
// for a pattern of a small frame and for one of a heavy frame (eight groups), whose states past a tick
// count its frame's weight too. Counted short of the first tick, then at lengths that pass several.
TEST(ScrubberCost, SavedStatesCountAlikeAcrossTheEnginesClockTicks) {
    // Lengths that pass one, two and several ticks of ICU's 10,000 states, within the engine's stack.
    const struct {
        const char* pattern;
        std::vector<std::size_t> lengths;
    } cases[] = {{"^(?:a|b)*c", {12'345, 34'567, 71'003}}, {"^(?:(a)|(b)|(c)|(d)|(e)|(f)|(g)|(h))*z", {1'501, 2'903, 4'111}}};
    for (const auto& [pattern, lengths] : cases) {
        const text::Regex regex = *text::Regex::compile(pattern);
        const auto units = [&](std::size_t characters) {
            const std::u16string as(characters, u'a');
            return unitsReadBy([&] { (void)regex.findAll(as).value(); });
        };
        // Short of a tick: fewer than a thousand states.
        constexpr std::size_t kShort = 100, kLonger = 200;
        const std::uint64_t shortCount = units(kShort), perCharacter = (units(kLonger) - shortCount) / (kLonger - kShort);
        ASSERT_GE(perCharacter, regex.unitsPerState()) << pattern;
        for (const std::size_t characters : lengths) {
            EXPECT_EQ(units(characters), shortCount + (characters - kShort) * perCharacter) << pattern << ", " << characters << " characters";
        }
    }
}

// The pairs a match's value holds are read as keys, and what the reading passes counts: a value holding
// names that name no secret, each before a run of blanks and its separator, counts the blanks it reads
// beyond the same value with the runs written without blanks (which the pattern reads alike).
TEST(ScrubberCost, KeysInAValueCountWhatTheirReadingPasses) {
    constexpr std::size_t kNames = 9, kBlanks = 100;
    const auto line = [&](char filler) {
        std::string value;
        for (std::size_t i = 0; i < kNames; ++i) value += " ab" + std::string(kBlanks, filler) + "=x";
        return "password=\"" + value + "\" and more";
    };
    std::int64_t hits = 0;
    const std::uint64_t blanks = unitsReadBy([&] { (void)Rules::applyPlainKvRedaction(line(' '), hits); });
    const std::uint64_t dots = unitsReadBy([&] { (void)Rules::applyPlainKvRedaction(line('.'), hits); });
    EXPECT_GE(blanks, dots + kNames * kBlanks) << blanks << " units against " << dots;
}

// Time as the work meter counts it: a unit a nanosecond.
class UnitsClock final : public DS::CpuClock {
public:
    explicit UnitsClock(const text::WorkMeter& meter) : meter_(meter) {}
    std::uint64_t nowNs() const override { return meter_.units(); }

private:
    const text::WorkMeter& meter_;
};

// The budget is a bound: on files of costly lines, of every kind, a scrub stops within what the lines
// read since the budget's last check cost, time counted in units of work (UnitsClock). The budget is
// checked before every 64th line and once the lines read since the last check reach a capped line's
// length; so less than that and one line more (at most a window and the cut's bytes) are read past the
// deadline, each at most its bound per byte read, and at most 64 lines' fixed cost.
TEST(ScrubberCost, TheBudgetIsABound) {
    constexpr std::uint64_t kUnitsPerByte = scrubber_test::kLineUnitsPerByte, kUnitsPerLine = scrubber_test::kLineUnitsPerLine;
    constexpr std::uint64_t kReadPerCheck = Rules::kLineCapBytes + DiagnosticsScrubberLineWindow::kWindowBytes + Rules::kLineCapBytes;
    constexpr std::uint64_t kOverrun = kUnitsPerByte * kReadPerCheck + 64 * kUnitsPerLine;
    std::vector<std::string> lines = searchedCostLines();
    for (std::string& line : generatedCostLines(20, 7)) lines.push_back(std::move(line));
    std::string file, document = "[";
    for (int round = 0; round < 3; ++round) {
        for (const std::string& line : lines) file += line + "\n";
        for (const std::string& line : lines) document += scrubber_test::jsonQuoted(line) + ",";
    }
    document += "\"\"]";
    const struct {
        const char* name;
        DS::ScrubKind kind;
        const std::string* bytes;
    } files[] = {{"plain text", DS::ScrubKind::plainText, &file}, {"JSON lines", DS::ScrubKind::jsonl, &file}, {"JSON", DS::ScrubKind::json, &document}};
    for (const auto& f : files) {
        const std::uint64_t whole = unitsReadBy([&] { (void)DS::scrubFile("a.log", *f.bytes, f.kind, kNone, std::chrono::hours(1), {&scrubber_test::kStill, nullptr}); });
        ASSERT_GT(whole, 4 * kOverrun) << f.name << ": the file costs too little to show the bound";
        for (const std::uint64_t budget : {whole / 4, 2 * whole / 3}) {
            const text::WorkMeter meter;
            const UnitsClock clock(meter);
            const DS::ScrubbedFileOutcome out = DS::scrubFile("a.log", *f.bytes, f.kind, kNone, std::chrono::nanoseconds(budget), {&clock, nullptr});
            ASSERT_NE(out.omitted(), nullptr) << f.name;
            EXPECT_EQ(out.omitted()->errorCode, ScrubberAbortReason::cpuBudgetExceeded) << f.name;
            EXPECT_LE(meter.units(), budget + kOverrun) << f.name << ": ran " << meter.units() - budget << " units past a budget of " << budget;
        }
    }
}

// A file of lines that each cost a full window: the budget is checked after every one of them, not
// only before every 64th line.
TEST(ScrubberCost, BudgetIsCheckedAfterEveryCostlyLine) {
    std::string file;
    for (int i = 0; i < 64; ++i) file += repeatedTo("password", 20'000, "=") + "\n";
    scrubber_test::SteppingClock plain(1);
    DS::scrubPlainTextLines(file, kNone, kNoDeadline, {&plain, nullptr});
    EXPECT_GE(plain.reads(), 64u);
    scrubber_test::SteppingClock jsonLines(1);
    DS::scrubJsonLines(file, kNone, kNoDeadline, {&jsonLines, nullptr});
    EXPECT_GE(jsonLines.reads(), 64u);
    // Inside a JSON document, one string of many lines is checked line by line as well.
    std::string text;
    for (int i = 0; i < 64; ++i) text += repeatedTo("password", 20'000, "=") + "\\n";
    scrubber_test::SteppingClock document(1);
    DS::scrubJsonDocument("[\"" + text + "\"]", kNone, kNoDeadline, {&document, nullptr});
    EXPECT_GE(document.reads(), 64u);
}

}  // namespace
}  // namespace qel
