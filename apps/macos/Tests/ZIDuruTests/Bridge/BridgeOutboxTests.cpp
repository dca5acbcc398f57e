// The outbox as a state machine: tables of operation sequences with the Action each answers and what
// each next() hands out, then a seeded random run that checks the queue's invariants and that every
// app-scoped message is delivered exactly once or reported dropped.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Bridge/BridgeOutbox.h"

namespace qel {
namespace {

using Action = BridgeOutbox::Action;
using Scope = BridgeOutbox::Scope;
using Reason = BridgeOutbox::Dropped::Reason;
// Shifting the int 1 by 20 gives 1,048,576, and the 64-bit type keeps products such as 6 * kMiB
// (6,291,456) in the width that the outbox's byte counts use.
constexpr std::int64_t kMiB = 1 << 20;

// Only the typing flag varies, so two calls with the same argument give equal events and two with
// different arguments give unequal ones. Both carry the key "computer.state", which lets a
// sequence replace a value or repeat it on purpose.
NativeEvent computerState(bool typing) {
    return NativeEvent::make<NativeEventCase::computerState>(ComputerStateEvent{
        ComputerStateEvent::Host::ready, true, typing, false, {}, {}, {0, {}}, std::nullopt, true});
}
// The app id becomes part of the state key, as in "userApp.state:app-aaaaaaaaaa", so two ids
// occupy two slots, while changing open only replaces the value in one slot.
NativeEvent appState(const std::string& appId, bool open) {
    return NativeEvent::make<NativeEventCase::userAppState>(UserAppStateEvent{appId, open, std::nullopt});
}
// The socket id is "s" for each frame built here, so the sequences tell frames apart by their data
// alone.
SocketFrame frame(const std::string& data) { return SocketFrame{SocketFrame::Message{"s", data}}; }
// The id is also the payload, so a message can be recognised by its id wherever it turns up:
// handed out, put back or reported dropped.
SwiftMessage result(std::int64_t id) { return SwiftMessage::result(id, JSONValue(static_cast<double>(id))); }

// What next() handed out, in a short form: "state:<key>", "result:<id>", "frames:<data>,<data>".
std::string brief(const std::optional<SwiftMessage>& m) {
    // An empty optional means next() had nothing to give, because the page is not ready, a
    // delivery is still in flight or nothing is queued.
    if (!m) return "none";
    if (const auto* r = std::get_if<SwiftMessage::Result>(&m->value)) return "result:" + std::to_string(r->id);
    if (const auto* e = std::get_if<SwiftMessage::Error>(&m->value)) return "error:" + std::to_string(e->id);
    // std::get throws std::bad_variant_access for an alternative other than an event, so an
    // unexpected kind of message fails the test instead of being printed as something else.
    const auto& event = std::get<NativeEvent>(m->value);
    if (const auto* batch = event.get<NativeEventCase::socketFrames>()) {
        std::string out = "frames:";
        for (std::size_t i = 0; i < batch->frames.size(); ++i) {
            // The data is cut to 8 characters to keep padded payloads readable: "F1" followed by
            // ten a's prints as "F1aaaaaa". The comma goes before each frame but the first, so the
            // text also shows the order within the batch.
            out += (i ? "," : "") + std::get<SocketFrame::Message>(batch->frames[i].value).data.substr(0, 8);
        }
        return out;
    }
    // A state prints its key and not its value, so a sequence that sets a newer value proves the
    // resend by the key appearing again.
    return "state:" + event.stateKey();
}

// One step of a sequence and what it must answer ("flush"/"none" for Actions, brief() for next).
struct Step {
    // The outbox comes in by reference because the steps of one sequence act on the same object.
    // The helpers below capture their inputs by value, since the step runs long after the helper
    // has returned.
    std::function<std::string(BridgeOutbox&)> run;
    std::string expect;
};
// A flush asks the caller to fetch with next(). The two words let Actions be compared as text,
// like the other answers.
std::string said(Action a) { return a == Action::flush ? "flush" : "none"; }
// The answer is "flush" when the page is ready, nothing is in flight and no flush is already
// waiting for its next(). With a delivery in flight the answer is "none", and the later completion
// asks for the flush instead.
Step setState(NativeEvent e, std::string expect) {
    return {[e](BridgeOutbox& o) { return said(o.setState(e)); }, std::move(expect)};
}
// Scope decides what happens to a waiting message: an unload discards document messages and keeps
// app ones, and a full queue evicts its oldest document message but never an app one.
Step post(std::int64_t id, Scope scope, std::string expect) {
    return {[id, scope](BridgeOutbox& o) { return said(o.post(result(id), scope)); }, std::move(expect)};
}
// The cost is stated by the test and not computed from the data, so a two-character frame can
// weigh 2 MiB without allocating that much.
Step postFrame(std::string data, std::int64_t bytes, std::string expect) {
    return {[data, bytes](BridgeOutbox& o) { return said(o.post(frame(data), bytes)); }, std::move(expect)};
}
// What next() hands out stays in flight until a completed step ends it, so two next steps in a row
// cannot both yield something.
Step next(std::string expect) {
    return {[](BridgeOutbox& o) { return brief(o.next()); }, std::move(expect)};
}
// Without a generation the completion ends whatever is in flight. With one it counts only if it
// matches the current generation, which starts at 0 and moves on at an unload: after one unload, 0
// is ignored and 1 is accepted.
Step completed(bool delivered, std::string expect, std::optional<std::uint64_t> generation = std::nullopt) {
    return {[=](BridgeOutbox& o) { return said(o.completed(delivered, generation)); }, std::move(expect)};
}
Step ready(std::string expect) {
    return {[](BridgeOutbox& o) { return said(o.pageDidBecomeReady()); }, std::move(expect)};
}
// The step yields "-" on both sides, so it cannot fail by itself. The effect of the unload is
// checked by the steps after it.
Step unload() {
    return {[](BridgeOutbox& o) { o.pageDidUnload(); return std::string("-"); }, "-"};
}
// Only queued frames go. A batch already handed out stays in flight and still needs its
// completion.
Step dropFrames() {
    return {[](BridgeOutbox& o) { o.dropPendingFrames(); return std::string("-"); }, "-"};
}
// Only queued frames are counted, not the batch in flight: two frames of 100 read 0 once next()
// has taken them, and 200 again after a failed delivery puts them back.
Step pendingBytes(std::int64_t expect) {
    return {[](BridgeOutbox& o) { return std::to_string(o.pendingFrameBytes()); }, std::to_string(expect)};
}
// Queued messages and frames are counted together, but a state waiting to be sent is not. In the
// unload sequence the count is 1 for the app message although the computer state will go out again
// too.
Step pendingCount(std::size_t expect) {
    return {[](BridgeOutbox& o) { return std::to_string(o.pendingCount()); }, std::to_string(expect)};
}
// The drops reported since the last look, as "<reason>:<brief>".
Step drops(std::string expect) {
    // takeDropped() hands over the reports and clears them, so each look shows only what was
    // dropped since the previous one.
    return {[](BridgeOutbox& o) {
                std::string out;
                for (const auto& d : o.takeDropped()) {
                    out += out.empty() ? "" : " ";
                    // A delivery that ran out of attempts prints "failed", a queued message pushed
                    // out by a newer one "evicted", and a new message turned away at the door
                    // "refused".
                    out += d.reason == Reason::deliveryFailed ? "failed:" : d.reason == Reason::evicted ? "evicted:" : "refused:";
                    // A dropped state is reported by key alone, giving
                    // "failed:state:computer.state", while a dropped message is reported whole and
                    // can go through brief(), giving "evicted:result:2".
                    if (const auto* s = std::get_if<BridgeOutbox::Dropped::State>(&d.item)) out += "state:" + s->key;
                    if (const auto* m = std::get_if<BridgeOutbox::Dropped::Message>(&d.item)) out += brief(m->message);
                    if (const auto* f = std::get_if<SocketFrame>(&d.item)) {
                        out += "frame:" + std::get<SocketFrame::Message>(f->value).data.substr(0, 8);
                    }
                }
                // The word "nothing" makes an expected absence of drops explicit in the tables.
                return out.empty() ? std::string("nothing") : out;
            },
            std::move(expect)};
}

// The message limit is the last member and has a default, so a sequence that does not test the
// limit can leave it out of its braces.
struct Sequence {
    std::string name;
    // The most bytes one batch may carry, except that a first frame above it still goes alone. It
    // does not limit how much may be queued.
    std::int64_t budget;
    std::vector<Step> steps;
    // Counts queued messages only. In the sequence with limit 2, a frame is still accepted after
    // two messages, which is why the pending count reaches 3 there.
    std::size_t messageLimit = BridgeOutbox::defaultMessageLimit;
};

// Pads a frame's data beyond the 8 characters that brief() shows.
std::string big(std::int64_t bytes, char c) { return std::string(static_cast<std::size_t>(bytes), c); }

TEST(BridgeOutbox, Sequences) {
    // States go out before anything queued; messages and frames keep their posting order. In the
    // batching sequence F1 costs 3 MiB and F2 2 MiB, which together exceed the 4 MiB budget, so F1
    // goes alone. F3 would fit beside F2, but message 7 was posted between them and a batch must
    // not pass it. In the failure sequences an item is handed out at most three times: the first
    // two failures put it back, and the third drops and reports it.
    const std::vector<Sequence> sequences = {
        {"a state set while its value is in flight goes out again before queued messages", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), post(1, Scope::document, "none"),
          next("state:computer.state"), setState(computerState(true), "none"), completed(true, "flush"),
          next("state:computer.state"), completed(true, "flush"), next("result:1"), completed(true, "none"),
          next("none")}},
        {"frames batch within the budget and never pass a message", 4 * kMiB,
         {ready("none"), postFrame("F1" + big(10, 'a'), 3 * kMiB, "flush"), postFrame("F2", 2 * kMiB, "none"),
          post(7, Scope::app, "none"), postFrame("F3", 10, "none"), next("frames:F1aaaaaa"), completed(true, "flush"),
          next("frames:F2"), completed(true, "flush"), next("result:7"), completed(true, "flush"), next("frames:F3"),
          completed(true, "none")}},
        {"one frame over the budget still goes, alone", 4 * kMiB,
         {ready("none"), postFrame("huge", 6 * kMiB, "flush"), postFrame("small", 10, "none"), next("frames:huge"),
          completed(true, "flush"), next("frames:small")}},
        {"an unload keeps app messages, drops the batch in flight, and ignores the late completion", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), next("state:computer.state"), completed(true, "none"),
          postFrame("F1", 1 * kMiB, "flush"), postFrame("F2", 1 * kMiB, "none"), next("frames:F1,F2"),
          post(1, Scope::app, "none"), post(2, Scope::document, "none"), unload(), pendingCount(1), pendingBytes(0),
          completed(true, "none", 0), ready("flush"), next("state:computer.state"), completed(true, "flush", 1),
          next("result:1"), completed(true, "none", 1), next("none")}},
        {"nothing goes out before the page is ready", 4 * kMiB,
         {setState(computerState(false), "none"), post(1, Scope::app, "none"), postFrame("F", 60, "none"), next("none"),
          completed(true, "none"), ready("flush"), next("state:computer.state")}},
        {"an equal state is not sent twice", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), next("state:computer.state"), completed(true, "none"),
          setState(computerState(false), "none"), next("none")}},
        {"user-app states are kept per app, the latest of each", 4 * kMiB,
         {setState(appState("app-aaaaaaaaaa", true), "none"), setState(appState("app-bbbbbbbbbb", true), "none"),
          setState(appState("app-aaaaaaaaaa", false), "none"), ready("flush"), next("state:userApp.state:app-aaaaaaaaaa"),
          completed(true, "flush"), next("state:userApp.state:app-bbbbbbbbbb"), completed(true, "none")}},
        {"states go out in first-set order, not update order", 4 * kMiB,
         {setState(computerState(false), "none"), setState(appState("app-aaaaaaaaaa", true), "none"),
          setState(computerState(true), "none"), ready("flush"), next("state:computer.state"), completed(true, "flush"),
          next("state:userApp.state:app-aaaaaaaaaa")}},
        {"a frame cost below 1 counts as nothing", 4 * kMiB, {postFrame("F", -5, "none"), pendingBytes(0)}},
        {"a budget of 0 acts as 1: one frame per batch, but cost-free frames go together", 0,
         {ready("none"), postFrame("A", 48, "flush"), postFrame("B", 48, "none"), next("frames:A"), completed(true, "flush"),
          next("frames:B"), completed(true, "none"), postFrame("C", 0, "flush"), postFrame("D", 0, "none"),
          next("frames:C,D")}},
        {"an unload with a state in flight sends that state again", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), next("state:computer.state"), unload(), ready("flush"),
          next("state:computer.state")}},
        {"an unload with an app message in flight puts it back at the head", 4 * kMiB,
         {ready("none"), post(1, Scope::app, "flush"), post(2, Scope::app, "none"), next("result:1"), unload(),
          ready("flush"), next("result:1"), completed(true, "flush"), next("result:2")}},
        {"dropping pending frames keeps the batch in flight", 4 * kMiB,
         {ready("none"), postFrame("A", 100, "flush"), next("frames:A"), postFrame("B", 100, "none"), pendingBytes(100),
          dropFrames(), pendingBytes(0), pendingCount(0), completed(true, "none")}},
        {"a completion without a generation or with the current one ends the delivery", 4 * kMiB,
         {ready("none"), post(1, Scope::app, "flush"), post(2, Scope::app, "none"), next("result:1"),
          completed(true, "flush"), next("result:2"), completed(true, "none", 0)}},

        // Failed deliveries are put back, in order, and dropped after the stated number of attempts.
        {"a failed message delivery is tried again before later messages", 4 * kMiB,
         {ready("none"), post(1, Scope::app, "flush"), post(2, Scope::app, "none"), next("result:1"),
          completed(false, "flush"), next("result:1"), completed(true, "flush"), next("result:2"), drops("nothing")}},
        {"a failed frame batch returns to the head with its bytes", 4 * kMiB,
         {ready("none"), postFrame("A", 100, "flush"), postFrame("B", 100, "none"), post(1, Scope::app, "none"),
          next("frames:A,B"), pendingBytes(0), completed(false, "flush"), pendingBytes(200), next("frames:A,B"),
          completed(true, "flush"), next("result:1")}},
        {"a failed state delivery makes the state dirty again", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), post(1, Scope::app, "none"),
          next("state:computer.state"), completed(false, "flush"), next("state:computer.state"),
          completed(true, "flush"), next("result:1")}},
        {"after three failed attempts a message is dropped and reported", 4 * kMiB,
         {ready("none"), post(1, Scope::app, "flush"), post(2, Scope::app, "none"), next("result:1"),
          completed(false, "flush"), next("result:1"), completed(false, "flush"), next("result:1"), drops("nothing"),
          completed(false, "flush"), drops("failed:result:1"), next("result:2")}},
        {"after three failed attempts a state's value is dropped and reported; a new value is sent", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), next("state:computer.state"), completed(false, "flush"),
          next("state:computer.state"), completed(false, "flush"), next("state:computer.state"),
          completed(false, "none"), drops("failed:state:computer.state"), next("none"),
          setState(computerState(true), "flush"), next("state:computer.state")}},
        {"a failed state delivery does not resend over a newer value", 4 * kMiB,
         {ready("none"), setState(computerState(false), "flush"), next("state:computer.state"),
          setState(computerState(true), "none"), completed(false, "flush"), next("state:computer.state"),
          completed(true, "none"), next("none")}},

        // Queued messages are bounded.
        {"a full queue drops its oldest document message for a new one", 4 * kMiB,
         {post(1, Scope::app, "none"), post(2, Scope::document, "none"), post(3, Scope::document, "none"),
          post(4, Scope::app, "none"), drops("evicted:result:2"), pendingCount(3), ready("flush"), next("result:1"),
          completed(true, "flush"), next("result:3"), completed(true, "flush"), next("result:4")},
         3},
        {"a queue full of app messages refuses the new one", 4 * kMiB,
         {post(1, Scope::app, "none"), post(2, Scope::app, "none"), post(3, Scope::document, "none"),
          drops("refused:result:3"), postFrame("F", 60, "none"), pendingCount(3), drops("nothing")},
         2},
    };
    for (const auto& sequence : sequences) {
        // A new outbox for each sequence starts with a page that is not ready and with generation
        // 0, which the explicit generation numbers in the table rely on.
        BridgeOutbox outbox(sequence.budget, sequence.messageLimit);
        for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
            // The check does not stop the sequence, so one wrong answer can make later steps fail
            // too; the first failing step is the one to read. Steps are numbered from 1 in the
            // message.
            EXPECT_EQ(sequence.steps[i].run(outbox), sequence.steps[i].expect) << sequence.name << ", step " << i + 1;
        }
    }
}

TEST(BridgeOutbox, ByteCostCountsUtf8BytesOfIdAndText) {
    // Each frame has a fixed cost of 48 on top of its text, so the four bytes of "sock" give 52.
    EXPECT_EQ(byteCost(SocketFrame{SocketFrame::Open{"sock"}}), 52);
    // The text has two characters but three bytes, because the accented letter takes two in UTF-8.
    // Counting characters would give 51 instead of 52.
    EXPECT_EQ(byteCost(SocketFrame{SocketFrame::Message{"s", "h\u00e9"}}), 48 + 1 + 3);
    // The numeric close code adds nothing; only the one-byte id and the three-byte reason count
    // beyond the fixed 48.
    EXPECT_EQ(byteCost(SocketFrame{SocketFrame::Close{"s", 4999, "bye"}}), 48 + 1 + 3);
}

// Adding two costs of the largest 64-bit value would overflow a signed integer, which is undefined
// behaviour. The total must stop at the maximum and still become exact again once the large frames
// have left.
TEST(BridgeOutbox, FrameBytesAtTheLargestCostSaturate) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The smallest, a usual and the largest possible budget must all give the same batches. With
    // kMax the frame "a" uses the budget up exactly, so a fit test that added the next cost
    // carelessly would wrap and let "b" in.
    for (const std::int64_t budget : {std::int64_t{1}, 4 * kMiB, kMax}) {
        BridgeOutbox o(budget);
        o.pageDidBecomeReady();
        o.post(frame("a"), kMax);
        o.post(frame("b"), kMax);
        o.post(frame("c"), 10);
        EXPECT_EQ(o.pendingFrameBytes(), kMax) << budget;
        EXPECT_EQ(brief(o.next()), "frames:a") << "the second frame does not fit with the first: " << budget;
        // Subtracting a's cost from the capped total would leave 0 here. The right answer needs a
        // count over the frames that remain, kMax + 10, capped again.
        EXPECT_EQ(o.pendingFrameBytes(), kMax) << "b and c remain, still past the largest count: " << budget;
        // The delivery has to end before next() will hand out another batch.
        o.completed(true, o.generation());
        EXPECT_EQ(brief(o.next()), "frames:b") << budget;
        // With b gone the sum no longer reaches the cap, so the exact cost of c shows.
        EXPECT_EQ(o.pendingFrameBytes(), 10) << budget;
        o.completed(true, o.generation());
        EXPECT_EQ(brief(o.next()), "frames:c") << budget;
        EXPECT_EQ(o.pendingFrameBytes(), 0) << budget;
    }
    // A message between saturating frames, and a drop, count again from what is queued.
    BridgeOutbox o;
    // The page of this outbox never becomes ready, so everything posted stays queued.
    o.post(frame("a"), kMax);
    o.post(result(1), Scope::document);
    o.post(frame("b"), kMax);
    o.post(frame("c"), 7);
    EXPECT_EQ(o.pendingFrameBytes(), kMax);
    o.dropPendingFrames();
    EXPECT_EQ(o.pendingFrameBytes(), 0);
    // Dropping frames must leave the document message that sits between them.
    EXPECT_EQ(o.pendingCount(), 1u);
}

// Random operations with seeded choices: after every step the outbox's counters agree with what it
// holds, at most one flush is outstanding, and in the end every app-scoped message was delivered
// exactly once or reported dropped.
TEST(BridgeOutbox, RandomSequencesKeepInvariantsAndLoseNoAppMessage) {
    // The generator is seeded with the loop number, so the seed in a failure message is enough to
    // replay that run.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        // The small limits make the edge cases reachable in 400 steps. Costs run up to 199, so two
        // frames always fit in 500 (at most 398), but a third may not (up to 597), and eight
        // waiting messages fill the queue.
        BridgeOutbox outbox(500, 8, 3);
        std::map<std::int64_t, int> delivered;           // app message id -> deliveries
        std::set<std::int64_t> appIds, reportedDropped;  // posted, reported
        std::int64_t nextId = 1;
        std::int64_t queuedBytes = 0;  // frames posted and not yet taken, dropped or unloaded
        // Set when an answer is flush, cleared by the next() that serves it and by an unload,
        // which makes the request void.
        bool flushOutstanding = false;
        // The test's own copy of what the outbox last handed out, held until a completion or an
        // unload.
        std::optional<SwiftMessage> inFlight;
        // Kept after an unload on purpose: completing with this old number is how the run produces
        // late completions.
        std::uint64_t inFlightGeneration = 0;
        // Wraps the operations that can answer flush. A second flush before next() would make the
        // caller schedule the same work twice.
        auto note = [&](Action a) {
            if (a == Action::flush) {
                EXPECT_FALSE(flushOutstanding) << "seed " << seed << ": a second flush before next()";
                flushOutstanding = true;
            }
        };
        for (int step = 0; step < 400; ++step) {
            // Completion has two of the nine cases, so it is drawn twice as often as the others
            // and deliveries do not stay in flight for most of the run.
            switch (pick(9)) {
            case 0: note(outbox.setState(computerState(pick(2) == 0))); break;
            case 1: note(outbox.setState(appState(pick(2) ? "app-aaaaaaaaaa" : "app-bbbbbbbbbb", pick(2) == 0))); break;
            case 2: {
                const Scope scope = pick(2) ? Scope::app : Scope::document;
                // The id is recorded before posting, so a message refused on the spot is still
                // expected to appear among the dropped ones.
                if (scope == Scope::app) appIds.insert(nextId);
                note(outbox.post(result(nextId++), scope));
                break;
            }
            case 3: {
                // Costs run from 0 to 199, so frames that cost nothing are covered too.
                const std::int64_t cost = pick(200);
                queuedBytes += cost;
                note(outbox.post(frame("f"), cost));
                break;
            }
            case 4:
                // next() is also called when no flush was asked for, which must be harmless.
                flushOutstanding = false;
                if (auto m = outbox.next()) {
                    // Only one delivery may be in flight, so a new item before the last one ended
                    // is an error.
                    EXPECT_FALSE(inFlight.has_value()) << "seed " << seed;
                    inFlight = m;
                    inFlightGeneration = outbox.generation();
                    if (const auto* e = std::get_if<NativeEvent>(&m->value)) {
                        if (const auto* b = e->get<NativeEventCase::socketFrames>()) {
                            EXPECT_FALSE(b->frames.empty());
                        }
                    }
                }
                break;
            case 5:
            case 6: {
                // One completion in four fails, which exercises putting back and, after repeated
                // failures, dropping.
                const bool ok = pick(4) != 0;
                const std::uint64_t generation = inFlightGeneration;
                // Counts a delivery only if it succeeded in the generation that handed it out. A
                // stale completion must not count, because the unload has already put an app
                // message back in the queue.
                if (inFlight && ok && generation == outbox.generation()) {
                    if (const auto* r = std::get_if<SwiftMessage::Result>(&inFlight->value); r && appIds.contains(r->id)) {
                        ++delivered[r->id];
                    }
                }
                // Success and failure both end the delivery. After a failure the outbox holds or
                // drops the item itself, so the test's copy goes in either case.
                if (generation == outbox.generation()) inFlight.reset();
                note(outbox.completed(ok, generation));
                break;
            }
            case 7:
                if (pick(4) == 0) {
                    // An unload can come in any state, also when the page was not ready or a
                    // delivery was in flight.
                    outbox.pageDidUnload();
                    inFlight.reset();
                    flushOutstanding = false;
                } else if (!outbox.pageReady()) {
                    note(outbox.pageDidBecomeReady());
                }
                break;
            case 8:
                if (pick(5) == 0) outbox.dropPendingFrames();
                break;
            }
            for (const auto& d : outbox.takeDropped()) {
                if (const auto* m = std::get_if<BridgeOutbox::Dropped::Message>(&d.item)) {
                    const auto& r = std::get<SwiftMessage::Result>(m->message.value);
                    // Only app messages carry the promise of delivery or a report, so dropped
                    // document messages are not tracked.
                    if (m->scope == Scope::app) reportedDropped.insert(r.id);
                }
            }
            EXPECT_GE(outbox.pendingFrameBytes(), 0) << "seed " << seed;
            // queuedBytes grows with each posted frame and is not reduced, which makes it an upper
            // bound: the pending count may fall below it but must never exceed it.
            EXPECT_LE(outbox.pendingFrameBytes(), queuedBytes) << "seed " << seed;
        }
        // Drain: a ready page that takes everything.
        if (!outbox.pageReady()) outbox.pageDidBecomeReady();
        // A delivery left over from the last steps must end first, or next() would hand out
        // nothing and the drain would stop at once. It belongs to the current generation, since an
        // unload clears inFlight.
        if (inFlight) {
            if (const auto* r = std::get_if<SwiftMessage::Result>(&inFlight->value); r && appIds.contains(r->id)) ++delivered[r->id];
            outbox.completed(true, inFlightGeneration);
        }
        // The bound turns an outbox that never runs empty into a failed count below instead of a
        // test that hangs.
        for (int guard = 0; guard < 100000; ++guard) {
            auto m = outbox.next();
            if (!m) break;
            if (const auto* r = std::get_if<SwiftMessage::Result>(&m->value); r && appIds.contains(r->id)) ++delivered[r->id];
            outbox.completed(true, outbox.generation());
        }
        EXPECT_EQ(outbox.pendingCount(), 0u) << "seed " << seed;
        EXPECT_EQ(outbox.pendingFrameBytes(), 0) << "seed " << seed;
        for (const auto& d : outbox.takeDropped()) {
            if (const auto* m = std::get_if<BridgeOutbox::Dropped::Message>(&d.item); m && m->scope == Scope::app) {
                reportedDropped.insert(std::get<SwiftMessage::Result>(m->message.value).id);
            }
        }
        for (std::int64_t id : appIds) {
            const int times = delivered.contains(id) ? delivered[id] : 0;
            const bool dropped = reportedDropped.contains(id);
            // A message that was delivered and also reported fails, and so does one that was
            // neither. One that failed twice and then arrived passes with times 1, and one refused
            // by a full queue passes with times 0 and dropped true.
            EXPECT_TRUE((times == 1 && !dropped) || (times == 0 && dropped))
                << "seed " << seed << ": app message " << id << " delivered " << times << " times, dropped " << dropped;
        }
    }
}

}  // namespace
}  // namespace qel
