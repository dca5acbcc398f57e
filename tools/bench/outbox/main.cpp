// The bridge outbox under a relay's load, beside the writer alone in the same run:
//   Outbox: 100,000 socket frames (0 to 4 KiB of data, 100 sockets) interleaved with state events
//           (computer.state, userApp.state of 1,000 apps), posted in runs of 1,000 operations and
//           drained through next() and completed(); every delivered message is written by the bridge
//           writer into one reused buffer, as a delivery loop does. Frames and events are moved in, as
//           their reader hands them over; making them is the reader's cost and not timed. Counters:
//           events/s (operations taken in), messages/s, bytes per socket.frames batch and its share
//           of the 4 MiB budget.
//   Writer: the same delivered messages written by the writer alone into one reused buffer (the
//           peer; goal: the outbox at least half its throughput in operations per second).
//   Unload/Ready: pageDidUnload and pageDidBecomeReady with 100,000 entries queued.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Bridge/BridgeOutbox.h"

namespace {

using namespace qel;

constexpr std::size_t kFrames = 100000;
constexpr std::size_t kApps = 1000;

struct Op {
    std::optional<SocketFrame> frame;
    std::optional<NativeEvent> state;
};

std::string appId(std::size_t i) {
    std::string digits = std::to_string(i);
    return "app-" + std::string(10 - digits.size(), '0') + digits;
}

const std::vector<Op>& workload() {
    static const std::vector<Op> ops = [] {
        std::mt19937 rng(7);
        std::vector<Op> out;
        out.reserve(kFrames + kFrames / 8);
        for (std::size_t i = 0; i < kFrames; ++i) {
            const std::string socket = "socket-" + std::to_string(rng() % 100);
            out.push_back({SocketFrame{SocketFrame::Message{socket, std::string(rng() % 4097, 'x')}}, std::nullopt});
            if (i % 8 == 0) {
                if (rng() % 4 == 0) {
                    out.push_back({std::nullopt, NativeEvent::make<NativeEventCase::computerState>(ComputerStateEvent{
                                                     ComputerStateEvent::Host::ready, true, rng() % 2 == 0, false, {}, {},
                                                     {static_cast<std::int64_t>(rng() % 5), {}}, std::nullopt, true})});
                } else {
                    out.push_back({std::nullopt, NativeEvent::make<NativeEventCase::userAppState>(
                                                     UserAppStateEvent{appId(rng() % kApps), rng() % 2 == 0, 1})});
                }
            }
        }
        return out;
    }();
    return ops;
}

struct Run {
    std::size_t messages = 0;
    std::size_t bytes = 0;
    std::size_t batches = 0;
    std::int64_t batchCost = 0;
};

// Drains everything the ready page can take, writing each message; the written messages are kept when
// `keep` is given.
void drain(BridgeOutbox& outbox, json::Writer& w, Run& run, std::vector<SwiftMessage>* keep) {
    while (auto m = outbox.next()) {
        m->encodeJson(w);
        std::string text = w.take();
        run.bytes += text.size();
        text.clear();
        w = json::Writer(json::WriterOptions{}, std::move(text));
        ++run.messages;
        if (const auto* e = std::get_if<NativeEvent>(&m->value)) {
            if (const auto* b = e->get<NativeEventCase::socketFrames>()) {
                ++run.batches;
                for (const auto& f : b->frames) run.batchCost += byteCost(f);
            }
        }
        if (keep) keep->push_back(std::move(*m));
        outbox.completed(true, outbox.generation());
    }
}

// The frames and events arrive as the relay hands them over: made by their reader, then moved in.
Run runOutbox(std::vector<Op> ops, std::vector<SwiftMessage>* keep) {
    BridgeOutbox outbox;
    outbox.pageDidBecomeReady();
    json::Writer w;
    Run run;
    std::size_t n = 0;
    for (Op& op : ops) {
        if (op.frame) {
            const auto cost = byteCost(*op.frame);
            outbox.post(std::move(*op.frame), cost);
        } else {
            outbox.setState(std::move(*op.state));
        }
        if (++n % 1000 == 0) drain(outbox, w, run, keep);
    }
    drain(outbox, w, run, keep);
    return run;
}

void Outbox(benchmark::State& state) {
    workload();  // generated once, outside the timed runs
    Run run;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Op> ops = workload();
        state.ResumeTiming();
        run = runOutbox(std::move(ops), nullptr);
        state.PauseTiming();
        ops = {};
        state.ResumeTiming();
    }
    const double ops = static_cast<double>(workload().size());
    state.counters["events/s"] = benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(run.messages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytesPerBatch"] = static_cast<double>(run.batchCost) / static_cast<double>(run.batches);
    state.counters["ofBudget"] = static_cast<double>(run.batchCost) / static_cast<double>(run.batches) /
                                 static_cast<double>(BridgeOutbox::defaultFrameBatchBytes);
}
BENCHMARK(Outbox)->Unit(benchmark::kMillisecond);

void Writer(benchmark::State& state) {
    static const std::vector<SwiftMessage> messages = [] {
        std::vector<SwiftMessage> out;
        runOutbox(workload(), &out);
        return out;
    }();
    json::Writer w;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& m : messages) {
            m.encodeJson(w);
            std::string text = w.take();
            bytes += text.size();
            text.clear();
            w = json::Writer(json::WriterOptions{}, std::move(text));
        }
    }
    benchmark::DoNotOptimize(bytes);
    const double ops = static_cast<double>(workload().size());
    state.counters["events/s"] = benchmark::Counter(ops, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Writer)->Unit(benchmark::kMillisecond);

// 100,000 entries queued while the page is away: half app messages, half frames, and the 1,000 app
// states set.
BridgeOutbox queued() {
    BridgeOutbox outbox(BridgeOutbox::defaultFrameBatchBytes, 100000);
    for (std::size_t i = 0; i < kApps; ++i) {
        outbox.setState(NativeEvent::make<NativeEventCase::userAppState>(UserAppStateEvent{appId(i), true, 1}));
    }
    for (std::size_t i = 0; i < 50000; ++i) {
        outbox.post(SwiftMessage::result(static_cast<std::int64_t>(i + 1), JSONValue(true)),
                    i % 2 ? BridgeOutbox::Scope::app : BridgeOutbox::Scope::document);
        outbox.post(SocketFrame{SocketFrame::Message{"s", "data"}}, 53);
    }
    return outbox;
}

void PageDidUnload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BridgeOutbox outbox = queued();
        state.ResumeTiming();
        outbox.pageDidUnload();
        benchmark::DoNotOptimize(outbox.pendingCount());
    }
}
BENCHMARK(PageDidUnload)->Unit(benchmark::kMicrosecond);

void PageDidBecomeReady(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        BridgeOutbox outbox = queued();
        state.ResumeTiming();
        benchmark::DoNotOptimize(outbox.pageDidBecomeReady());
    }
}
BENCHMARK(PageDidBecomeReady)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
