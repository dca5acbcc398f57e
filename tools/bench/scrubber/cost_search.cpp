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
// With "dump" first, prints instead the plain-text and JSON-object pipelines' output of generated lines
// (for checking that a change keeps the output byte for byte):
//   scrubber-cost-search dump [lines] [seed]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "Diagnostics/ScrubberTestSupport.h"
#include "cost_units.h"
#include "platform/text/Regex.h"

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

}  // namespace

int main(int argc, char** argv) {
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
