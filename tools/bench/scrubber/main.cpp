// The privacy scrubber's throughput, each figure beside its peer in the same run:
//   FastScan/CleanProof: the byte scan and the clean proof over clean shell-log JSON lines (8 MiB),
//           against MemchrSplitCopy: a plain memchr line split with memcpy of the same bytes (goal:
//           the fast scan at least 0.1 of its bytes/s).
//   Pipelines: scrubJsonLines and scrubPlainTextLines in MB/s over a clean log and a mixed one (one
//           line in eight holds a path, a URL, a key-value secret or an address).
//   Adversarial: ns per line of 4 KiB lines built against each rule family (long mixed token runs,
//           dozens of key-value pairs, unterminated and escaped quotes, many URLs, many "@" and "."
//           without an address); AdversarialLong: the same units in one line of 1 MiB.
//   SequenceLine: us per line of 1,000 and 4,000 bytes and 16 KiB of short secret pairs that each carry
//           a terminal escape sequence (read both ways), beside its two plain readings: the line with its
//           sequences taken out (Without) and with a blank for each (Blanked), a control string's text
//           kept in both (goal: at most three times the costlier, and no line over 100 ms; scrubber-ratios
//           times the three side by side). Dense*: lines where almost every byte is a sequence.
//           scrubber-cost-search climbs beyond these rows towards the costliest such line.
//   LongLine: ms per line of 100 KB, 1 MiB and 4 MiB with a URL, cookie, bearer token or key near its
//           start and the rest glued to it, through the plain-text pipeline (a line meets the rules
//           only in its scrub window; the crash summarizer's budget for a whole scrub is 250 ms).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Diagnostics/Scrubber/Pipelines/ScrubberJsonFastPath.h"
#include "Diagnostics/Scrubber/Rules/ScrubberFastScan.h"
#include "Diagnostics/Scrubber/Sequences/ScrubberTerminalEscapes.h"
#include "sequence_lines.h"

namespace {

using namespace qel;
namespace DS = DiagnosticsScrubber;
namespace FS = DiagnosticsScrubberFastScan;
namespace FP = DiagnosticsScrubberJsonFastPath;

constexpr std::size_t kLogBytes = std::size_t{8} << 20;

const DS::EnvironmentAnchors& anchors() {
    static const DS::EnvironmentAnchors value({"/Users/annlee"}, {"/private/var/folders/xy/abcdef/T"}, {"annlee", "Ann Lee"},
                                              {"annbox.local", "annbox"});
    return value;
}

std::string cleanLine(std::mt19937& rng) {
    static const char* categories[] = {"window", "panel", "capture", "hotkeys", "selection", "relay"};
    static const char* messages[] = {"panel shown", "window moved to front", "capture started with 2 displays",
                                     "shortcut registered", "selection read in 12 ms", "frame sent to the page",
                                     "settings saved", "toolbar hidden after 3 s"};
    static const char* levels[] = {"info", "debug", "warn"};
    return std::string(R"({"ts":"2026-12-13T22:15:)") + std::to_string(10 + rng() % 50) + "." +
           std::to_string(100 + rng() % 900) + R"(","level":")" + levels[rng() % 3] + R"(","cat":")" +
           categories[rng() % 6] + R"(","msg":")" + messages[rng() % 8] + " #" + std::to_string(rng() % 100000) + "\"}";
}

std::string dirtyLine(std::mt19937& rng) {
    switch (rng() % 4) {
        case 0: return R"({"ts":"2026-12-13T22:15:40.123","level":"info","cat":"files","msg":"opened /Users/annlee/Documents/plan.pdf"})";
        case 1: return R"({"ts":"2026-12-13T22:15:40.123","level":"warn","cat":"relay","msg":"GET https://api.example.net/v1/users/42?key=abc failed"})";
        case 2: return R"({"ts":"2026-12-13T22:15:40.123","level":"error","cat":"auth","msg":"refresh with token=Xk9pQ2mZ7vR4tL8wB3nY6cH1 refused"})";
        default: return R"({"ts":"2026-12-13T22:15:40.123","level":"info","cat":"mail","msg":"sent to ann.lee@example.com"})";
    }
}

std::string buildLog(bool mixed, bool asJson) {
    std::mt19937 rng(11);
    std::string out;
    out.reserve(kLogBytes + 512);
    std::size_t n = 0;
    while (out.size() < kLogBytes) {
        std::string line = (mixed && n % 8 == 7) ? dirtyLine(rng) : cleanLine(rng);
        if (!asJson) line = "2026-12-13 22:15:40 " + line.substr(line.find("\"msg\":\"") + 7);
        out += line;
        out += '\n';
        ++n;
    }
    return out;
}

const std::string& cleanJsonLog() {
    static const std::string log = buildLog(false, true);
    return log;
}

void MemchrSplitCopy(benchmark::State& state) {
    const std::string& log = cleanJsonLog();
    std::string out(log.size(), '\0');
    for (auto _ : state) {
        std::size_t at = 0;
        while (at < log.size()) {
            const void* lf = std::memchr(log.data() + at, '\n', log.size() - at);
            const std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - log.data()) : log.size();
            std::memcpy(out.data() + at, log.data() + at, end - at);
            at = end + 1;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(MemchrSplitCopy);

void FastScan(benchmark::State& state) {
    const std::string& log = cleanJsonLog();
    const auto ranges = FP::splitLineRanges(log);
    for (auto _ : state) {
        std::uint64_t acc = 0;
        for (const auto& r : ranges) {
            acc ^= FS::scanBuffer(reinterpret_cast<const std::uint8_t*>(log.data()) + r.start, r.size()).bits;
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(FastScan);

void CleanProof(benchmark::State& state) {
    const std::string& log = cleanJsonLog();
    const auto ranges = FP::splitLineRanges(log);
    std::size_t clean = 0;
    for (auto _ : state) {
        clean = 0;
        for (const auto& r : ranges) clean += FP::isProvablyCleanUnescapedJsonBytes(log, r, anchors()) ? 1 : 0;
        benchmark::DoNotOptimize(clean);
    }
    state.counters["clean_share"] = static_cast<double>(clean) / static_cast<double>(ranges.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK(CleanProof);

void Pipeline(benchmark::State& state, bool mixed, bool asJson) {
    const std::string log = buildLog(mixed, asJson);
    for (auto _ : state) {
        auto out = asJson ? DS::scrubJsonLines(log, anchors(), UINT64_MAX) : DS::scrubPlainTextLines(log, anchors(), UINT64_MAX);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * log.size()));
}
BENCHMARK_CAPTURE(Pipeline, JsonLinesClean, false, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pipeline, JsonLinesMixed, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pipeline, PlainTextClean, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Pipeline, PlainTextMixed, true, false)->Unit(benchmark::kMillisecond);

std::string repeatTo4KiB(const std::string& unit) {
    std::string out;
    while (out.size() + unit.size() <= 4096) out += unit;
    return out;
}

void Adversarial(benchmark::State& state, std::string unit) {
    const std::string line = repeatTo4KiB(unit);
    std::vector<std::string> lines(64, line);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    for (auto _ : state) {
        auto out = DS::scrubPlainTextLines(text, anchors(), UINT64_MAX);
        benchmark::DoNotOptimize(out.bytes.data());
    }
    state.counters["ns_per_line"] =
        benchmark::Counter(static_cast<double>(lines.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(Adversarial, MixedTokenRuns, std::string("aB3dE5fG7hJ9kL2mN4pQ6rS8tU0vW1xY3zA5bC7 "))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Adversarial, KeyValuePairs, std::string("api_key=abcd1234 token: \"x y z\" "))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Adversarial, UnterminatedQuotes, std::string("secret=\"abc \\\" password='x \\' "))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Adversarial, ManyUrls, std::string("https://h.example/v1/a?b=c "))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Adversarial, AtsAndDots, std::string("a@b@c.d.e@ ."))->Unit(benchmark::kMicrosecond);

std::string repeatedTo(const std::string& unit, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes) out += unit;
    return out;
}

void AdversarialLong(benchmark::State& state, std::string unit) {
    const std::string line = repeatedTo(unit, std::size_t{1} << 20) + "\n";
    for (auto _ : state) {
        auto out = DS::scrubPlainTextLines(line, anchors(), UINT64_MAX);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK_CAPTURE(AdversarialLong, MixedTokenRuns, std::string("aB3dE5fG7hJ9kL2mN4pQ6rS8tU0vW1xY3zA5bC7 "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdversarialLong, KeyValuePairs, std::string("api_key=abcd1234 token: \"x y z\" "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdversarialLong, UnterminatedQuotes, std::string("secret=\"abc \\\" password='x \\' "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdversarialLong, ManyUrls, std::string("https://h.example/v1/a?b=c "))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AdversarialLong, AtsAndDots, std::string("a@b@c.d.e@ ."))->Unit(benchmark::kMillisecond);

// A coloured line of the unit at the argument's length, read one way.
void SequenceLine(benchmark::State& state, std::string_view unit, ScrubberBench::Reading reading) {
    const std::string line = ScrubberBench::sequenceLine(unit, static_cast<std::size_t>(state.range(0)), reading) + "\n";
    for (auto _ : state) {
        auto out = DS::scrubPlainTextLines(line, anchors(), UINT64_MAX);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}

void registerSequenceLines() {
    using ScrubberBench::Reading;
    for (const ScrubberBench::SequenceUnit& unit : ScrubberBench::kSequenceUnits) {
        for (const auto& [suffix, reading] : {std::pair{"", Reading::withSequences}, {"Without", Reading::without}, {"Blanked", Reading::blanked}}) {
            auto* bench = benchmark::RegisterBenchmark(("SequenceLine/" + std::string(unit.name) + suffix).c_str(), SequenceLine, unit.unit, reading);
            for (std::size_t bytes : ScrubberBench::kSequenceLineBytes) bench->Arg(static_cast<std::int64_t>(bytes));
            bench->Unit(benchmark::kMicrosecond);
        }
    }
}

void LongLine(benchmark::State& state, std::string lead) {
    const std::string line = lead + repeatedTo("a", static_cast<std::size_t>(state.range(0))) + "\n";
    for (auto _ : state) {
        auto out = DS::scrubPlainTextLines(line, anchors(), UINT64_MAX);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK_CAPTURE(LongLine, Url, std::string("GET https://user:hunter2@10.0.0.5:8443/p?q="))
    ->Arg(100'000)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, Cookie, std::string("Cookie: theme=dark; session=s3ss10nIdQ8vX2; x="))
    ->Arg(100'000)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, Bearer, std::string("Authorization: Bearer tok3nXk9pQ2mZ7vR4"))
    ->Arg(100'000)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LongLine, Key, std::string("key sk-proj-Xk9pQ2mZ7vR4tL8wB3nY6cH1"))
    ->Arg(100'000)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

// A line of invalid UTF-8 (which decoding makes three times as long): it costs what its window holds.
void InvalidUtf8Line(benchmark::State& state) {
    const std::string line = repeatedTo("\xff", static_cast<std::size_t>(state.range(0))) + "\n";
    for (auto _ : state) {
        auto out = DS::scrubPlainTextLines(line, anchors(), UINT64_MAX);
        benchmark::DoNotOptimize(out.bytes.data());
    }
}
BENCHMARK(InvalidUtf8Line)->Arg(16 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    registerSequenceLines();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
