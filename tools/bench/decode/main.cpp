// Strict decoding against a bare parse of the same bytes. The figures to compare are the two
// bytes_per_second counters; strict decoding aims at no less than half the bare parse throughput.
//
// Large messages (LargeCases.h) compare time the same way; `bench-decode --memory` prints, for each,
// the peak resident memory of a child that decodes it against one that only parses it (and against the
// input's size), each child starting from the input alone.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Corpus.h"
#include "LargeCases.h"
#include "platform/json/Json.h"

namespace {

// Every message of a corpus must decode: a benchmark of failures would measure exceptions.
std::vector<bench::Message> checked(std::vector<bench::Message> messages) {
    for (const auto& m : messages) {
        try {
            m.decode(m.text);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "corpus message does not decode: %s\n%s\n", e.what(), m.text.c_str());
            std::exit(1);
        }
    }
    return messages;
}

const std::vector<bench::Message>& corpus() {
    static const auto messages = checked(bench::bridgeCorpus(10000));
    return messages;
}

std::int64_t corpusBytes(const std::vector<bench::Message>& messages) {
    std::int64_t n = 0;
    for (const auto& m : messages) n += static_cast<std::int64_t>(m.text.size());
    return n;
}

void runBare(benchmark::State& state, const std::vector<bench::Message>& messages) {
    std::vector<simdjson::padded_string> padded;
    for (const auto& m : messages) padded.emplace_back(m.text);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        for (const auto& p : padded) {
            auto doc = parser.parse(p);
            benchmark::DoNotOptimize(doc.error());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes(messages));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
}

// The reader facade alone (copy into its padded buffer, parse), without decoding.
void runFacade(benchmark::State& state, const std::vector<bench::Message>& messages) {
    qel::json::Parser parser;
    for (auto _ : state) {
        for (const auto& m : messages) benchmark::DoNotOptimize(parser.parse(m.text));
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes(messages));
}

void runStrict(benchmark::State& state, const std::vector<bench::Message>& messages) {
    for (auto _ : state) {
        for (const auto& m : messages) m.decode(m.text);
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes(messages));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(messages.size()));
}

const std::vector<bench::Message>& computerCorpus() {
    static const auto messages = checked(bench::computerCorpus(10000));
    return messages;
}

void BM_BridgeBareParse(benchmark::State& state) { runBare(state, corpus()); }
void BM_BridgeStrictDecode(benchmark::State& state) { runStrict(state, corpus()); }
void BM_ComputerBareParse(benchmark::State& state) { runBare(state, computerCorpus()); }
void BM_ComputerFacadeParse(benchmark::State& state) { runFacade(state, computerCorpus()); }
void BM_ComputerStrictDecode(benchmark::State& state) { runStrict(state, computerCorpus()); }

BENCHMARK(BM_BridgeBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeStrictDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputerBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputerStrictDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputerFacadeParse)->Unit(benchmark::kMillisecond);

// The same comparison per kind of message, to see where strict decoding spends its time.
std::vector<bench::Message> kindOf(std::size_t kind) {
    std::vector<bench::Message> out;
    const auto& all = corpus();
    for (std::size_t i = kind; i < all.size(); i += 5) out.push_back(all[i]);
    return out;
}
void BM_KindBare(benchmark::State& state) { runBare(state, kindOf(static_cast<std::size_t>(state.range(0)))); }
void BM_KindStrict(benchmark::State& state) { runStrict(state, kindOf(static_cast<std::size_t>(state.range(0)))); }
BENCHMARK(BM_KindBare)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KindStrict)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The large cases, each built once and decoded as its registered type.
const bench::LargeCase& large(std::size_t index) {
    static std::vector<std::unique_ptr<bench::LargeCase>> built(bench::largeCaseNames().size());
    if (!built[index]) built[index] = std::make_unique<bench::LargeCase>(bench::largeCase(bench::largeCaseNames()[index]));
    return *built[index];
}

void bareParse(const std::string& text) {
    simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    auto doc = parser.parse(padded);
    benchmark::DoNotOptimize(doc.error());
}

// True when the decode ended as the case expects.
bool strictDecode(const bench::LargeCase& c) {
    try {
        bench::decoderOf(c.type)(c.text);
        return c.decodes;
    } catch (const qel::json::DecodingError&) {
        return !c.decodes;
    }
}

void BM_LargeBare(benchmark::State& state) {
    const auto& c = large(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) bareParse(c.text);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.text.size()));
}

void BM_LargeStrict(benchmark::State& state) {
    const auto& c = large(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(c.name);
    for (auto _ : state) {
        if (!strictDecode(c)) state.SkipWithError("the decode did not end as expected");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.text.size()));
}

BENCHMARK(BM_LargeBare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LargeStrict)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(3);

enum class Work { inputOnly, bare, strict };

// Peak resident bytes of a child that builds the case and does the work.
long peakResident(std::string_view name, Work work) {
    const pid_t pid = fork();
    if (pid == 0) {
        const bench::LargeCase c = bench::largeCase(name);
        bool ok = true;
        if (work == Work::bare) bareParse(c.text);
        if (work == Work::strict) ok = strictDecode(c);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss * 1024;
}

int memoryReport() {
    std::printf("%-16s %10s %12s %12s %12s %14s %16s\n", "case", "input MB", "input-only", "bare parse",
                "strict", "strict/bare", "(strict-in)/in");
    for (const auto name : bench::largeCaseNames()) {
        const double size = static_cast<double>(bench::largeCase(name).text.size());
        const long base = peakResident(name, Work::inputOnly);
        const long bare = peakResident(name, Work::bare);
        const long strict = peakResident(name, Work::strict);
        if (base < 0 || bare < 0 || strict < 0) {
            std::printf("%.*s: a child failed\n", static_cast<int>(name.size()), name.data());
            return 1;
        }
        constexpr double MB = 1 << 20;
        std::printf("%-16.*s %10.1f %10.0fMB %10.0fMB %10.0fMB %14.2f %16.2f\n", static_cast<int>(name.size()),
                    name.data(), size / MB, base / MB, bare / MB, strict / MB, static_cast<double>(strict) / bare,
                    (strict - base) / size);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--memory") return memoryReport();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
