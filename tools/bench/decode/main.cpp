// Strict decoding against a bare parse of the same bytes. The figures to compare are the two
// bytes_per_second counters; strict decoding aims at no less than half the bare parse throughput.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Corpus.h"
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

// Bridge calls, and the two largest call messages on their own.
const std::vector<bench::Message>& callCorpus() {
    static const auto messages = checked(bench::bridgeCallCorpus(10000));
    return messages;
}
const std::vector<bench::Message>& largestSave() {
    static const auto messages = checked({bench::largestFileSave()});
    return messages;
}
const std::vector<bench::Message>& largestOptions() {
    static const auto messages = checked({bench::largestCommandOptions()});
    return messages;
}
void BM_CallsBareParse(benchmark::State& state) { runBare(state, callCorpus()); }
void BM_CallsStrictDecode(benchmark::State& state) { runStrict(state, callCorpus()); }
void BM_LargestSaveBareParse(benchmark::State& state) { runBare(state, largestSave()); }
void BM_LargestSaveStrictDecode(benchmark::State& state) { runStrict(state, largestSave()); }
void BM_LargestOptionsBareParse(benchmark::State& state) { runBare(state, largestOptions()); }
void BM_LargestOptionsStrictDecode(benchmark::State& state) { runStrict(state, largestOptions()); }
BENCHMARK(BM_CallsBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallsStrictDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestSaveBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestSaveStrictDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestOptionsBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestOptionsStrictDecode)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
