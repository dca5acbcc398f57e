// A search for the costliest coloured line, beside the bench's fixed rows: a hill climb over lists of
// short units (cost_units.h) repeated to a line's length, towards the line nearest a bound (no 16 KiB
// line over 100 ms, none over three times its costlier plain reading plus 2 ms: the line with its
// sequences taken out, or with a blank for each, a control string's text kept in both). Each line is
// timed through the plain-text pipeline, the least of a few scrubs (the scrubber keeps nothing from one
// line for the next, so every scrub of a line starts with every cache empty); the worst line found is
// then timed in every pipeline and printed with its figures, and the worst lines with and without
// sequences are scrubbed once in a fresh process per entry point, in ms and as a count of units read.
// With "searched" first, does the same for the costliest lines found by earlier searches:
//   scrubber-cost-search searched
//   scrubber-cost-search [climbs] [steps per climb] [seed] [line bytes]
// With "line" first, times the line of a unit given with C escapes ("\\x1B[1m") in every pipeline:
//   scrubber-cost-search line <unit> [line bytes]
// With "units" first, times lines of each costly family (plain text, blank runs after a scheme, control
// strings only, ...) in every pipeline beside the units the work meter counts for them, and prints the
// nanoseconds a unit stands for in each (a meter whose units stand for time gives about the same figure
// for every family); with "budget" first, how far scrubFile's budget of 1 s holds on files of such lines,
// for each kind of file, each in a fresh process, the least overrun of five:
//   scrubber-cost-search units [line bytes]
// With "parts" first, the same for each kind of work the meter counts alone (matchers made, places
// tried, states saved by patterns of few and many groups, UTF-16 copies, sequences read):
//   scrubber-cost-search parts
//   scrubber-cost-search budget
// With "ordinary" first, times the lines that cost most beside an ordinary log line of the same length
// (ScrubberCostLines.h), at 64 bytes to 16 KiB, in every entry point: the least thread CPU time of five
// scrubs in this process and the units counted, each as a ratio to the ordinary line's; one family alone
// by its number:
//   scrubber-cost-search ordinary [family]
// With "dump" first, prints instead the plain-text and JSON-object pipelines' output of generated lines
// (for checking that a change keeps the output byte for byte):
//   scrubber-cost-search dump [lines] [seed]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberCostLines.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "cost_units.h"
#include "platform/text/Regex.h"
#include "platform/text/Text.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;
namespace TE = ScrubberTerminalEscapes;

const DS::EnvironmentAnchors& anchors() {
    static const DS::EnvironmentAnchors value({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"}, {"annlee", "Ann Lee"},
                                              {"annbox.local", "annbox"});
    return value;
}

// The line read without its sequences, or with a blank for each; a control string's text kept.
std::string plainReading(const std::string& line, bool blanks) {
    const TE::View stripped = TE::stripped(line);
    std::vector<TE::Shown> how(stripped.sequences.size());
    for (TE::Shown& shown : how) shown = {.body = true, .blank = blanks};
    return std::string(TE::shownWith(stripped, how).text);
}

// The least time of `scrubs` runs of `run`, in ms.
double leastMs(const std::function<void()>& run, int scrubs) {
    double least = 1e300;
    for (int k = 0; k < scrubs; ++k) {
        const auto start = std::chrono::steady_clock::now();
        run();
        least = std::min(least, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return least;
}

struct Cost {
    double withSequences = 0, plain = 0;  // ms; `plain`: the costlier plain reading's
    double ratio() const { return withSequences / std::max(plain, 1e-6); }
    // How near the line comes to a bound (1 is at it).
    double nearness() const { return std::max(withSequences / 100.0, withSequences / (3 * plain + 2.0)); }
};

std::size_t sink = 0;

double plainTextMs(const std::string& line, int scrubs) {
    const std::string input = line + "\n";
    return leastMs([&] { sink += DS::scrubPlainTextLines(input, anchors(), UINT64_MAX).bytes.size(); }, scrubs);
}

Cost costOf(const std::string& line, int scrubs) {
    Cost cost;
    cost.withSequences = plainTextMs(line, scrubs);
    cost.plain = std::max(plainTextMs(plainReading(line, false), scrubs), plainTextMs(plainReading(line, true), scrubs));
    return cost;
}

// The line with its control bytes and bytes from 0x80 written as C escapes.
std::string printable(std::string_view line) {
    std::string out;
    for (char c : line) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '\\') {
            out += "\\\\";
        } else if (b < 0x20 || b >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// A line of `unit` repeated to `bytes`, timed in every pipeline with its plain readings.
void report(std::string_view unit, std::size_t bytes, int scrubs) {
    const std::string line = ScrubberBench::costLine(unit, bytes);
    std::printf("\"%s\" repeated to %zu bytes\n", printable(unit).c_str(), bytes);
    const Cost cost = costOf(line, scrubs);
    std::printf("plain text: %.2f ms; costlier plain reading %.2f ms; ratio %.2f; bound %.2f ms\n", cost.withSequences, cost.plain,
                cost.ratio(), std::min(100.0, 3 * cost.plain + 2));
    for (const scrubber_test::Pipeline& pipeline : scrubber_test::everyPipeline()) {
        const double withMs = leastMs([&] { sink += pipeline.run(line).size(); }, scrubs);
        const double plainMs = std::max(leastMs([&] { sink += pipeline.run(plainReading(line, false)).size(); }, scrubs),
                                        leastMs([&] { sink += pipeline.run(plainReading(line, true)).size(); }, scrubs));
        std::printf("  %-22s %8.2f ms, plain %8.2f ms, ratio %.2f\n", pipeline.name, withMs, plainMs, withMs / std::max(plainMs, 1e-6));
    }
}

// `text` with C escapes ("\\", "\\xNN") read.
std::string unescaped(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            out += static_cast<char>(std::strtoul(std::string(text.substr(i + 2, 2)).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

int dump(int count, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    constexpr std::size_t kLengths[] = {24, 80, 300, 1000, 4000, 4100, 9000, 17000};
    for (int i = 0; i < count; ++i) {
        const std::vector<std::size_t> picks = ScrubberBench::randomPicks(rng, 1 + rng() % 8);
        const std::size_t bytes = kLengths[rng() % std::size(kLengths)];
        const std::string line = ScrubberBench::costLine(picks, bytes);
        const DS::PipelineResult plain = DS::scrubPlainTextLines(line + "\n", anchors(), UINT64_MAX);
        const DS::PipelineResult object = DS::scrubJsonLines("{\"msg\":" + scrubber_test::jsonQuoted(line) + "}\n", anchors(), UINT64_MAX);
        std::printf("%d %lld %s\n%d %lld %s\n", i, static_cast<long long>(plain.hits), printable(plain.bytes).c_str(), i,
                    static_cast<long long>(object.hits), printable(object.bytes).c_str());
    }
    return 0;
}

// Every entry point a line may take: the pipelines, and scrubFile with a file of the line.
std::vector<scrubber_test::Pipeline> entryPoints() {
    std::vector<scrubber_test::Pipeline> all = scrubber_test::everyPipeline();
    all.push_back({"scrubFile", [](const std::string& line) {
                       const auto outcome = DS::scrubFile("a.log", line + "\n", DS::ScrubKind::plainText, anchors(), std::chrono::hours(1));
                       return outcome.included() ? outcome.included()->bytes : std::string("<omitted>");
                   }});
    return all;
}

// One scrub of the line through entry point `index`, the first this process makes of it (the patterns
// compiled before): its ms and the units its readers and patterns read (text::WorkMeter).
void once(std::size_t index, const std::string& line) {
    sink += DS::scrubPlainTextLines("warm up\n", anchors(), UINT64_MAX).bytes.size();
    const scrubber_test::Pipeline pipeline = entryPoints().at(index);
    std::uint64_t units = 0;
    const double ms = leastMs([&] {
        const text::WorkMeter meter;
        sink += pipeline.run(line).size();
        units = meter.units();
    }, 1);
    std::printf("%.2f %llu\n", ms, static_cast<unsigned long long>(units));
}

// The line of `unit` scrubbed once in a fresh process for each entry point: nothing a process keeps
// from earlier lines helps it. Prints ms and units read (a count: the same on any machine), each and
// the worst, and answers the worst ms.
double fresh(const char* self, std::string_view what, std::string_view unit, std::size_t bytes) {
    std::printf("%s: \"%s\" repeated to %zu bytes\n", std::string(what).c_str(), printable(unit.substr(0, 120)).c_str(), bytes);
    std::string quoted = "'";
    for (char c : printable(unit)) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    double worstMs = 0;
    unsigned long long worstUnits = 0;
    const std::vector<scrubber_test::Pipeline> all = entryPoints();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string command = std::string(self) + " once " + std::to_string(i) + " " + quoted + " " + std::to_string(bytes);
        FILE* child = popen(command.c_str(), "r");
        double ms = -1;
        unsigned long long units = 0;
        if (child == nullptr || std::fscanf(child, "%lf %llu", &ms, &units) != 2) ms = -1;
        if (child != nullptr) pclose(child);
        std::printf("  %-22s %8.2f ms %10llu units (%.1f a byte)\n", all[i].name, ms, units, static_cast<double>(units) / static_cast<double>(bytes));
        worstMs = std::max(worstMs, ms);
        worstUnits = std::max(worstUnits, units);
    }
    std::printf("  worst                  %8.2f ms %10llu units\n", worstMs, worstUnits);
    std::fflush(stdout);
    return worstMs;
}

// The lines a cost search found that cost the scrubber most: a key, a blank run and a query key; the
// same with control strings (a DCS, an SOS holding a key); a key before 16,000 blanks.
void searchedLines(const char* self) {
    const std::string blanks1110(1110, ' '), blanks400(400, ' '), blanks580(580, ' '), blanks240(240, ' ');
    fresh(self, "plain", "2FZ9 token: " + blanks1110 + "?access_token= ", 16 * 1024);
    fresh(self, "with sequences", "\x1bPq#0;2;0;0;0\x1b\\ 2FZ9 \x1bXtoken: \x1b\\" + blanks400 + "?access_token= ", 16 * 1024);
    fresh(self, "with sequences", "\x1bXpassword=\x1b\\" + blanks580 + "?access_token= \x1bP1\x1b\\ token: " + blanks240 + "x", 16 * 1024);
    fresh(self, "plain", "token: " + std::string(16000, ' ') + "x", 16 * 1024);
}

// Lines of the families that cost the scrubber most per byte, and ordinary ones.
struct Family {
    const char* name;
    std::string unit;
};

std::vector<Family> costlyFamilies() {
    const std::string e = "\x1b", blanks900(900, ' ');
    return {
        {"ordinary log line", "2026-12-17T23:41:05.118Z INFO request served method=GET path=/api/v1/items?page=3 status=200 duration=12ms "},
        {"plain words", "the quick brown fox jumps over the lazy dog "},
        {"pwd: \\t", "pwd: \t"},
        {"token: \\t", "token: \t"},
        {"OSC strings only", e + "]0;title\x07"},
        {"hyperlinks", e + "]8;;https://a.example/?token=x" + e + "\\"},
        {"tmux passthrough", e + "Ptmux;" + e + e + "[1m" + e + "\\"},
        {"colour codes", e + "[1mA" + e + "[0m"},
        {"mariadb-dump", "mariadb-dump "},
        {"password=", "password="},
        {"scheme, null, 900 blanks", "Authorization: Bearer null" + blanks900},
        {"three schemes, x, 900 blanks", "Authorization: Bearer Authorization: Bearer Authorization: Bearer x" + blanks900},
        {"scheme, blanks, broken UTF-8 in colour", "Authorization: Bearer null" + blanks900 + e + "[31m\xE2\x82" + e + "[0m"},
        {"key, 1110 blanks, query key", "2FZ9 token: " + std::string(1110, ' ') + "?access_token= "},
        {"invalid UTF-8", "\xff"},
        {"URLs with queries", "https://a.example/x?token=abc&b=1 "},
        {"JSON-like pairs", "{\"tokenCount\":3,\"maxTokens\":10,\"tokenizer\":\"bpe\"},"},
        {"paths", "/Users/ann/Library/Logs/x.log "},
        {"scheme, token, URL", "Bearer abcdefgh12 https://h.example/a?b=c "},
    };
}

// The least ns of five scrubs of `line` through `pipeline` (no meter alive) and the units one scrub counts.
std::pair<double, std::uint64_t> timedAndCounted(const scrubber_test::Pipeline& pipeline, const std::string& line) {
    double least = 1e300;
    for (int k = 0; k < 5; ++k) {
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        sink += pipeline.run(line).size();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        least = std::min(least, static_cast<double>(after.tv_sec - before.tv_sec) * 1e9 + static_cast<double>(after.tv_nsec - before.tv_nsec));
    }
    const text::WorkMeter meter;
    sink += pipeline.run(line).size();
    return {least, meter.units()};
}

void unitsPerFamily(std::size_t bytes) {
    const std::vector<scrubber_test::Pipeline> all = entryPoints();
    std::printf("ns per unit (least of 5 scrubs, thread CPU time) and units per byte, lines of %zu bytes\n", bytes);
    std::printf("%-40s", "family");
    for (const scrubber_test::Pipeline& pipeline : all) std::printf(" %21.21s", pipeline.name);
    std::printf("\n");
    double lowest = 1e300, highest = 0;
    for (const Family& family : costlyFamilies()) {
        const std::string line = ScrubberBench::costLine(family.unit, bytes);
        std::printf("%-40s", family.name);
        for (const scrubber_test::Pipeline& pipeline : all) {
            const auto [ns, units] = timedAndCounted(pipeline, line);
            const double perUnit = ns / static_cast<double>(std::max<std::uint64_t>(units, 1));
            std::printf(" %8.2f ns %5.1f u/B", perUnit, static_cast<double>(units) / static_cast<double>(bytes));
            lowest = std::min(lowest, perUnit), highest = std::max(highest, perUnit);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("ns per unit from %.2f to %.2f: a factor of %.1f\n", lowest, highest, highest / lowest);
}

// The least thread CPU ns of five runs of `run`, and the units one run counts.
std::pair<double, std::uint64_t> timedAndCounted(const std::function<void()>& run) {
    double least = 1e300;
    for (int k = 0; k < 5; ++k) {
        timespec before{}, after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        run();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        least = std::min(least, static_cast<double>(after.tv_sec - before.tv_sec) * 1e9 + static_cast<double>(after.tv_nsec - before.tv_nsec));
    }
    const text::WorkMeter meter;
    run();
    return {least, meter.units()};
}

void parts() {
    const auto regex = [](const char* pattern) { return *text::Regex::compile(pattern); };
    const std::u16string as(std::size_t{1} << 20, u'a');
    const std::u16string shortAs(1'000, u'a');
    const std::string ascii(std::size_t{1} << 20, 'a');
    const text::Regex x = regex("x"), lookahead = regex("a(?=b)"), run = regex("^[ab]+"), states0 = regex("^(?:a|b)*c"),
                      states1 = regex("^(?:(a)|b)*c"), states8 = regex("^(?:(a)|(b)|(c)|(d)|(e)|(f)|(g)|(h))*z"),
                      states24 = regex("^(?:(a)|(b)|(c)|(d)|(e)|(f)|(g)|(h)|(i)|(j)|(k)|(l)|(m)|(n)|(o)|(p)|(q)|(r)|(s)|(t)|(u)|(v)|(w)|(y))*z");
    const std::u16string one = u"a";
    const std::u16string thousand(1000, u'a');
    const std::string osc = ScrubberBench::costLine("\x1b]0;title\x07", std::size_t{1} << 20);
    const std::string colour = ScrubberBench::costLine("\x1b[1mA\x1b[0m", std::size_t{1} << 20);
    const struct {
        const char* name;
        std::function<void()> run;
    } cases[] = {
        {"matchers made (100k searches of one unit)", [&] { for (int i = 0; i < 100'000; ++i) sink += x.matchAtStart(one).value().has_value(); }},
        {"searches begun at places (100 x 1000)", [&] {
             for (int i = 0; i < 100; ++i) {
                 sink += x.visitMatchesAtPlaces(thousand, [](std::size_t at) { return at; }, [](const text::RegexMatch&) { return true; }).value();
             }
         }},
        {"places tried (1 Mi units)", [&] { sink += lookahead.findAll(as).value().size(); }},
        {"units spanned (1 Mi units)", [&] { sink += run.findAll(as).value().size(); }},
        {"states saved, no group (1k)", [&] { sink += states0.findAll(shortAs).value().size(); }},
        {"states saved, 1 group (1k)", [&] { sink += states1.findAll(shortAs).value().size(); }},
        {"states saved, 8 groups (1k)", [&] { sink += states8.findAll(shortAs).value().size(); }},
        {"states saved, 24 groups (1k)", [&] { sink += states24.findAll(shortAs).value().size(); }},
        {"UTF-16 copies (1 MiB)", [&] { sink += text::toUtf16(ascii).size(); }},
        {"UTF-8 copies (1 Mi units)", [&] { sink += text::fromUtf16(as).size(); }},
        {"OSC strings read (1 MiB)", [&] { sink += TE::stripped(osc).text.size(); }},
        {"colour codes read (1 MiB)", [&] { sink += TE::stripped(colour).text.size(); }},
    };
    for (const auto& c : cases) {
        const auto [ns, units] = timedAndCounted(c.run);
        std::printf("%-46s %12.0f ns %10llu units %8.2f ns a unit\n", c.name, ns, static_cast<unsigned long long>(units),
                    ns / static_cast<double>(std::max<std::uint64_t>(units, 1)));
        std::fflush(stdout);
    }
}

// scrubFile with a budget of 1 s on a file of costly lines (far more than 1 s of work), of one kind:
// the thread's processor time the scrub took. Printed as "<ms> <included>".
void budgetOnce(std::size_t family, int kind) {
    const std::string unit = costlyFamilies().at(family).unit;
    std::string file;
    const std::string line = ScrubberBench::costLine(unit, 16 * 1024);
    while (file.size() < (std::size_t{64} << 20)) file += line + "\n";
    std::string bytes = file;
    DS::ScrubKind scrubKind = DS::ScrubKind::plainText;
    if (kind == 1) scrubKind = DS::ScrubKind::jsonl;
    if (kind == 2) {
        scrubKind = DS::ScrubKind::json;
        const std::string quoted = scrubber_test::jsonQuoted(line);
        bytes = "[";
        while (bytes.size() < (std::size_t{64} << 20)) bytes += quoted + ",";
        bytes += "\"\"]";
    }
    sink += DS::scrubPlainTextLines("warm up\n", anchors(), UINT64_MAX).bytes.size();
    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    const DS::ScrubbedFileOutcome out = DS::scrubFile("a.log", bytes, scrubKind, anchors(), std::chrono::seconds(1));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    const double ms = static_cast<double>(after.tv_sec - before.tv_sec) * 1e3 + static_cast<double>(after.tv_nsec - before.tv_nsec) / 1e6;
    std::printf("%.1f %d\n", ms, out.included() ? 1 : 0);
    sink += 1;
}

void budget(const char* self) {
    const char* const kinds[] = {"plain text", "JSON lines", "JSON"};
    std::printf("scrubFile with a budget of 1 s on 64 MiB files of 16 KiB lines: ms of thread CPU time until it stops, least and most of 5 fresh processes\n");
    const std::vector<Family> families = costlyFamilies();
    for (std::size_t f = 0; f < families.size(); ++f) {
        std::printf("%-40s", families[f].name);
        for (int kind = 0; kind < 3; ++kind) {
            double least = 1e300, most = 0;
            bool included = false;
            for (int run = 0; run < 5; ++run) {
                const std::string command = std::string(self) + " budget-once " + std::to_string(f) + " " + std::to_string(kind);
                FILE* child = popen(command.c_str(), "r");
                double ms = -1;
                int in = 0;
                if (child == nullptr || std::fscanf(child, "%lf %d", &ms, &in) != 2) ms = -1;
                if (child != nullptr) pclose(child);
                least = std::min(least, ms), most = std::max(most, ms);
                included |= in != 0;
            }
            std::printf(" %s %7.1f..%7.1f ms%s", kinds[kind], least, most, included ? " (included!)" : "");
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// The costliest lines beside an ordinary line of their length: time and units, and their ratios.
void ordinaryRatios(std::size_t only) {
    const std::vector<scrubber_test::Pipeline> all = entryPoints();
    const std::vector<scrubber_test::CostFamily> families = scrubber_test::costlyFamilies();
    std::printf("ms (least of 5 scrubs, thread CPU time) and units, each also as times the ordinary line of the same length\n");
    for (std::size_t f = 0; f < families.size(); ++f) {
        if (only < families.size() && f != only) continue;
        std::printf("%s\n", families[f].name);
        for (const std::size_t bytes : scrubber_test::kCostLineBytes) {
            const std::string line = scrubber_test::repeatedToBytes(families[f].unit, bytes), ordinary = scrubber_test::ordinaryLine(bytes);
            double worstTimes = 0, worstUnitTimes = 0;
            std::printf("  %6zu B", bytes);
            for (const scrubber_test::Pipeline& pipeline : all) {
                const auto [ordinaryNs, ordinaryUnits] = timedAndCounted(pipeline, ordinary);
                const auto [ns, units] = timedAndCounted(pipeline, line);
                const double times = ns / std::max(ordinaryNs, 1.0), unitTimes = static_cast<double>(units) / static_cast<double>(std::max<std::uint64_t>(ordinaryUnits, 1));
                worstTimes = std::max(worstTimes, times), worstUnitTimes = std::max(worstUnitTimes, unitTimes);
                std::printf(" | %7.3f ms %5.1fx %8llu u %5.1fx", ns / 1e6, times, static_cast<unsigned long long>(units), unitTimes);
            }
            std::printf(" | worst %.1fx in time, %.1fx in units\n", worstTimes, worstUnitTimes);
            std::fflush(stdout);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "ordinary") == 0) {
        sink += DS::scrubPlainTextLines("warm up password=x\n", anchors(), UINT64_MAX).bytes.size();
        ordinaryRatios(argc > 2 ? static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)) : SIZE_MAX);
        return sink == 0 ? 1 : 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "units") == 0) {
        unitsPerFamily(argc > 2 ? static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)) : 16 * 1024);
        return sink == 0 ? 1 : 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "parts") == 0) {
        parts();
        return sink == 0 ? 1 : 0;
    }
    if (argc > 3 && std::strcmp(argv[1], "budget-once") == 0) {
        budgetOnce(static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)), std::atoi(argv[3]));
        return sink == 0 ? 1 : 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "budget") == 0) {
        budget(argv[0]);
        return 0;
    }
    if (argc > 4 && std::strcmp(argv[1], "once") == 0) {
        once(static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10)),
             ScrubberBench::costLine(unescaped(argv[3]), static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10))));
        return sink == 0 ? 1 : 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "searched") == 0) {
        searchedLines(argv[0]);
        return 0;
    }
    if (argc > 2 && std::strcmp(argv[1], "line") == 0) {
        report(unescaped(argv[2]), argc > 3 ? static_cast<std::size_t>(std::strtoull(argv[3], nullptr, 10)) : 16 * 1024, 5);
        return sink == 0 ? 1 : 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "dump") == 0) {
        return dump(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000, argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1);
    }
    const int climbs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::size_t bytes = argc > 4 ? static_cast<std::size_t>(std::strtoull(argv[4], nullptr, 10)) : 16 * 1024;
    constexpr int kScrubs = 3;
    std::mt19937_64 rng(seed);
    std::vector<std::size_t> worst;
    Cost worstCost;
    // The costliest plain reading met on the way: the worst line without sequences.
    std::string worstPlain;
    double worstPlainMs = 0;
    const auto notePlain = [&](const std::vector<std::size_t>& picks, const Cost& cost) {
        if (cost.plain <= worstPlainMs) return;
        worstPlainMs = cost.plain;
        const std::string line = ScrubberBench::costLine(picks, bytes);
        const std::string joined = plainReading(line, false), blanked = plainReading(line, true);
        worstPlain = plainTextMs(joined, 1) >= plainTextMs(blanked, 1) ? joined : blanked;
    };
    for (int climb = 0; climb < climbs; ++climb) {
        std::vector<std::size_t> picks = ScrubberBench::randomPicks(rng, 2 + rng() % 5);
        Cost cost = costOf(ScrubberBench::costLine(picks, bytes), kScrubs);
        notePlain(picks, cost);
        for (int step = 0; step < steps; ++step) {
            std::vector<std::size_t> next = ScrubberBench::mutated(picks, rng);
            const Cost nextCost = costOf(ScrubberBench::costLine(next, bytes), kScrubs);
            notePlain(next, nextCost);
            if (nextCost.nearness() > cost.nearness()) picks = std::move(next), cost = nextCost;
        }
        std::printf("climb %d: %.2f ms, %.2f times its plain reading (%.2f ms), nearness %.3f: %s\n", climb, cost.withSequences, cost.ratio(),
                    cost.plain, cost.nearness(), printable(ScrubberBench::costLine(picks, 160)).c_str());
        std::fflush(stdout);
        if (cost.nearness() > worstCost.nearness()) worst = picks, worstCost = cost;
    }
    std::string unit;
    for (std::size_t pick : worst) unit += ScrubberBench::kCostUnits[pick];
    std::printf("\nworst line: ");
    report(unit, bytes, 2 * kScrubs + 1);
    std::printf("\n");
    fresh(argv[0], "worst line with sequences", ScrubberBench::costLine(unit, bytes), bytes);
    fresh(argv[0], "worst line without sequences", worstPlain, worstPlain.size());
    return sink == 0 ? 1 : 0;
}
