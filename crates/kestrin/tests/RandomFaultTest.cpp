// Random workloads under file faults and power losses, in the manner of the fault injection tests of
// the long-trusted store engines: puts, removals, syncs, flushes (with the compactions they start) and
// reopens, while any file operation of the store may fail (EIO, ENOSPC), once, every time or now and
// then, mixed with power losses that drop what was not synced, folder entries included. After each
// reopen the store must open (a fault the store made itself never locks it out), and list the
// acknowledged operations and a prefix of those issued after them (a batch counted entry by entry);
// nothing removed comes back. A store opened while faults are armed lists the same or fails, at every
// read until it is closed: it never answers from part of itself.
//
// Fixed seeds run here; KESTRIN_FAULT_SEEDS=<count> (from KESTRIN_FAULT_FIRST_SEED, 0 by default) and
// KESTRIN_FAULT_STEPS=<steps per seed> run longer, printing the counts and every finding;
// KESTRIN_FAULT_TRACE=1 prints each step and each injected fault.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>

#include <gtest/gtest.h>

#include "Manifest.h"
#include "TestSupport.h"
#include "kestrin/Env.h"
#include "kestrin/Log.h"
#include "kestrin/SegmentedIndex.h"

namespace qel::kestrin {
namespace {

using testing::entry;
using State = std::map<std::string, std::string>;

// A write the store acknowledged (or was asked for): put entries, remove a key, remove a prefix.
struct Operation {
    enum class Kind { Put, Remove, RemovePrefix } kind;
    std::vector<std::pair<std::string, std::string>> puts;
    std::string key;
};

void applyTo(State& state, const Operation& op) {
    switch (op.kind) {
    case Operation::Kind::Put:
        for (const auto& [key, value] : op.puts) state[key] = value;
        return;
    case Operation::Kind::Remove: state.erase(op.key); return;
    case Operation::Kind::RemovePrefix:
        std::erase_if(state, [&](const auto& item) {
            return item.first == op.key || item.first.starts_with(op.key + "/");
        });
        return;
    }
}

// The files a fault aims at.
enum class Target { Any, Journal, Manifest, SegmentFile, ChecksumFile, RemovalMarker, Temporary, kCount };

bool aimedAt(Target target, const std::string& path) {
    auto endsWithAny = [&](std::initializer_list<const char*> endings) {
        for (const char* ending : endings) {
            if (path.ends_with(ending)) return true;
        }
        return false;
    };
    switch (target) {
    case Target::Any: return true;
    case Target::Journal: return path.find("/journal.") != std::string::npos;
    case Target::Manifest: return path.find(kManifestName) != std::string::npos;
    case Target::SegmentFile:
        return path.find(".tmp") == std::string::npos && endsWithAny({".seg", ".dat", ".post", ".meta"});
    case Target::ChecksumFile: return path.ends_with(".sum");
    case Target::RemovalMarker: return path.ends_with(".sum.dropped");
    case Target::Temporary: return path.find(".tmp") != std::string::npos;
    case Target::kCount: break;
    }
    return false;
}

const char* const kOperations[] = {"open", "write", "sync", "truncate", "syncdir", "rename", "remove", "list"};

struct Fault {
    const char* operation = nullptr;  // nullptr: any
    Target target = Target::Any;
    int error = EIO;
    enum class Mode { Once, Always, Sometimes } mode = Mode::Once;
    std::uint64_t skip = 0;  // Once: matching operations let through first
    bool spent = false;
};

// The faults armed now; asked by the environment before every file operation.
bool tracing() {
    static const bool on = std::getenv("KESTRIN_FAULT_TRACE") != nullptr;
    return on;
}

class FaultPlan {
public:
    explicit FaultPlan(std::uint64_t seed) : random_(seed) {}
    void arm(std::vector<Fault> faults) {
        std::lock_guard lock(mutex_);
        faults_ = std::move(faults);
    }
    void disarm() { arm({}); }
    std::optional<int> ask(const char* operation, const std::string& path) {
        std::lock_guard lock(mutex_);
        auto failed = pick(operation, path);
        if (failed && tracing()) std::cout << "    fault: " << operation << " " << path << " errno " << *failed << "\n";
        return failed;
    }

private:
    std::optional<int> pick(const char* operation, const std::string& path) {
        for (Fault& fault : faults_) {
            if (fault.spent || (fault.operation != nullptr && std::string_view(fault.operation) != operation) ||
                !aimedAt(fault.target, path)) {
                continue;
            }
            switch (fault.mode) {
            case Fault::Mode::Once:
                if (fault.skip > 0) {
                    --fault.skip;
                    continue;
                }
                fault.spent = true;
                return fault.error;
            case Fault::Mode::Always: return fault.error;
            case Fault::Mode::Sometimes:
                if (random_() % 3 == 0) return fault.error;
                continue;
            }
        }
        return std::nullopt;
    }

    std::mutex mutex_;
    std::mt19937_64 random_;
    std::vector<Fault> faults_;
};

struct Counts {
    std::uint64_t operations = 0, failedOperations = 0, faults = 0, powerLosses = 0, reopens = 0, seeds = 0;
};

std::string describe(const State& expected, const State& listed) {
    std::ostringstream out;
    int shown = 0;
    for (const auto& [key, value] : expected) {
        auto found = listed.find(key);
        if (found == listed.end()) {
            out << " missing " << key;
        } else if (found->second != value) {
            out << " " << key << "=" << found->second << " (expected " << value << ")";
        } else {
            continue;
        }
        if (++shown == 5) return out.str() + " ...";
    }
    for (const auto& [key, value] : listed) {
        if (expected.count(key) != 0) continue;
        out << " unexpected " << key << "=" << value;
        if (++shown == 5) return out.str() + " ...";
    }
    return out.str();
}

// How many keys two states disagree on.
std::size_t distance(const State& a, const State& b) {
    std::size_t n = 0;
    for (const auto& [key, value] : a) {
        auto found = b.find(key);
        n += found == b.end() || found->second != value ? 1 : 0;
    }
    for (const auto& item : b) n += a.count(item.first) == 0 ? 1 : 0;
    return n;
}

// One seed's workload. Answers the first finding, if any.
class Workload {
public:
    Workload(std::uint64_t seed, const std::string& dir, Counts& counts)
        : seed_(seed), dir_(dir), counts_(counts), random_(seed), plan_(std::make_shared<FaultPlan>(seed ^ 0x5eed)) {
        env_->setFaultHook([plan = plan_](const char* operation, const std::string& path) {
            return plan->ask(operation, path);
        });
        options_.mergeFanIn = 2;
        options_.env = env_;
    }

    std::optional<std::string> run(int steps) {
        auto finding = runSteps(steps);
        counts_.faults += env_->faultsInjected();
        return finding;
    }

private:
    std::optional<std::string> runSteps(int steps) {
        if (auto finding = reopen()) return finding;
        int faultyLeft = 0;
        for (step_ = 0; step_ < steps; ++step_) {
            if (faultyLeft == 0 && chance(6)) {
                plan_->arm(randomFaults());
                faultyLeft = 1 + static_cast<int>(below(12));
            }
            if (auto finding = oneStep()) return finding;
            if (faultyLeft > 0 && --faultyLeft == 0) plan_->disarm();
        }
        plan_->disarm();
        store_.reset();
        return reopen();
    }

    bool chance(std::uint64_t oneIn) { return below(oneIn) == 0; }
    std::uint64_t below(std::uint64_t n) { return random_() % n; }

    std::vector<Fault> randomFaults() {
        std::vector<Fault> faults(1 + below(3));
        for (Fault& fault : faults) {
            std::uint64_t operation = below(std::size(kOperations) + 2);
            fault.operation = operation < std::size(kOperations) ? kOperations[operation] : nullptr;
            fault.target = static_cast<Target>(below(static_cast<std::uint64_t>(Target::kCount)));
            fault.error = chance(2) ? EIO : ENOSPC;
            fault.mode = static_cast<Fault::Mode>(below(3));
            fault.skip = below(4);
        }
        return faults;
    }

    std::string key() { return "/d" + std::to_string(below(4)) + "/k" + std::to_string(below(24)); }

    std::optional<std::string> oneStep() {
        std::uint64_t roll = below(100);
        if (tracing()) std::cout << "step " << step_ << ": " << roll << "\n";
        if (roll < 40) {
            Operation op{Operation::Kind::Put, {}, {}};
            std::vector<StoreEntry> entries;
            for (std::uint64_t i = 0, n = 1 + below(6); i < n; ++i) {
                std::string value = "v" + std::to_string(step_) + "." + std::to_string(i);
                op.puts.emplace_back(key(), value);
                entries.push_back(entry(op.puts.back().first, value));
            }
            return write(op, store_->insertEntries(std::move(entries)));
        }
        if (roll < 52) {
            Operation op{Operation::Kind::Remove, {}, key()};
            return write(op, store_->remove(op.key));
        }
        if (roll < 56) {
            Operation op{Operation::Kind::RemovePrefix, {}, "/d" + std::to_string(below(4))};
            return write(op, store_->removePrefix(std::nullopt, op.key));
        }
        if (roll < 68) {
            bool synced = store_->syncWal().isOk();
            if (tracing()) std::cout << "  sync " << (synced ? "ok" : "failed") << "\n";
            if (synced) acknowledge();
            return std::nullopt;
        }
        if (roll < 82) {
            bool flushed = store_->waitForFlush().isOk();
            store_->waitForCompaction();
            if (tracing()) std::cout << "  flush " << (flushed ? "ok" : "failed") << "\n";
            if (flushed) acknowledgeFlushed();
            return std::nullopt;
        }
        if (roll < 88) return listedNow();
        if (roll < 94) {
            store_.reset();
            plan_->disarm();
            return reopen();
        }
        return powerLoss();
    }

    std::optional<std::string> write(const Operation& op, const Status& status) {
        ++counts_.operations;
        if (tracing()) {
            std::cout << "  " << (op.kind == Operation::Kind::Put ? "put" : op.kind == Operation::Kind::Remove ? "remove" : "remove prefix");
            for (const auto& [key, value] : op.puts) std::cout << " " << key << "=" << value;
            std::cout << " " << op.key << (status.isOk() ? " ok" : " failed: " + status.error().text()) << "\n";
        }
        if (!status.isOk()) {
            // A write that fails applies nothing.
            ++counts_.failedOperations;
            return std::nullopt;
        }
        // The journal holds a record per entry, so a crash may keep part of a batch: the prefix is
        // counted entry by entry.
        if (op.kind == Operation::Kind::Put) {
            for (const auto& put : op.puts) pending_.push_back(Operation{Operation::Kind::Put, {put}, {}});
        } else {
            pending_.push_back(op);
        }
        applyTo(issued_, op);
        return std::nullopt;
    }

    void acknowledge() { acknowledgeFirst(pending_.size()); }
    void acknowledgeFirst(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) applyTo(acknowledged_, pending_[i]);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // A flush that ends well has put every entry written before it in a Segment, and a prefix removal
    // written before one of them in the new journal, synced; a prefix removal after the last entry is
    // only in the journal, not yet synced.
    void acknowledgeFlushed() {
        std::size_t count = pending_.size();
        while (count > 0 && pending_[count - 1].kind == Operation::Kind::RemovePrefix) --count;
        acknowledgeFirst(count);
    }

    // The open store lists every write it took, faults or not (a listing may fail while they last).
    std::optional<std::string> listedNow() {
        auto listed = store_->lookup("");
        if (!listed) return std::nullopt;
        State state;
        for (const StoreEntry& e : listed.value()) state[e.key] = e.value;
        if (state != issued_) return finding("the open store lists" + describe(issued_, state));
        return std::nullopt;
    }

    void traceFolder(const char* when) {
        if (!tracing()) return;
        std::cout << "  " << when << ":";
        for (const std::string& name : testing::listNames(dir_)) std::cout << " " << name;
        std::cout << "\n";
    }

    std::optional<std::string> powerLoss() {
        ++counts_.powerLosses;
        counts_.faults += env_->faultsInjected();
        env_->setFilesystemActive(false);
        store_.reset();
        plan_->disarm();
        traceFolder("before the power loss");
        if (chance(2)) {
            lastLoss_ = "a power loss that undid every unsynced folder change";
            env_->dropUnsyncedData();
        } else {
            lastLoss_ = "a power loss that kept some unsynced folder changes";
            std::mt19937_64 order(random_());
            env_->dropUnsyncedData([&](const std::vector<std::string>&) { return order() % 2 == 0; });
        }
        traceFolder("after the power loss");
        env_->setFilesystemActive(true);
        return reopen();
    }

    // Opens with the faults lifted (sometimes first with faults, which may refuse the open or cut its
    // recovery short); the store must open and list the acknowledged writes and a prefix of the rest.
    std::optional<std::string> reopen() {
        ++counts_.reopens;
        if (tracing()) std::cout << "  reopen after " << (lastLoss_.empty() ? "a close" : lastLoss_) << "\n";
        if (chance(4)) {
            plan_->arm(randomFaults());
            if (auto opened = SegmentedIndex::open(dir_, options_)) {
                // While it is open, every read of a store whose open met faults is exact or an error:
                // at once (its recovery may still run), and once the recovery and a compaction ended.
                std::optional<std::string> found = readUnderFaults(*opened.value(), "at once");
                opened.value()->waitForRecovery();
                if (!found) found = readUnderFaults(*opened.value(), "after its recovery");
                opened.value()->waitForCompaction();
                if (!found) found = readUnderFaults(*opened.value(), "after its compaction");
                env_->setFilesystemActive(false);
                if (found) {
                    opened.value().reset();
                    plan_->disarm();
                    env_->setFilesystemActive(true);
                    return found;
                }
            }
            plan_->disarm();
            env_->dropUnsyncedData();
            env_->setFilesystemActive(true);
        }
        auto opened = SegmentedIndex::open(dir_, options_);
        if (!opened) return finding("the open refused: " + opened.error().text());
        store_ = std::move(opened.value());
        store_->waitForRecovery();
        store_->waitForCompaction();
        auto listed = store_->lookup("");
        if (!listed) return finding("the listing failed: " + listed.error().text());
        State state;
        for (const StoreEntry& e : listed.value()) state[e.key] = e.value;
        if (auto found = unlessAPrefix(state, "the reopened store")) return found;
        acknowledged_ = issued_ = state;
        pending_.clear();
        lastLoss_.clear();
        return std::nullopt;
    }

    // A listing of a store opened under faults: an error, or a prefix as a clean open lists.
    std::optional<std::string> readUnderFaults(SegmentedIndex& store, const std::string& when) {
        auto listed = store.lookup("");
        if (!listed) {
            if (tracing()) std::cout << "  read under faults " << when << " failed: " << listed.error().text() << "\n";
            return std::nullopt;
        }
        State state;
        for (const StoreEntry& e : listed.value()) state[e.key] = e.value;
        return unlessAPrefix(state, "a store opened under faults, read " + when + ",");
    }

    // Nothing when `state` is the acknowledged writes and a prefix of those issued after them.
    std::optional<std::string> unlessAPrefix(const State& state, const std::string& what) {
        State expected = acknowledged_, closest = acknowledged_;
        std::size_t closestDistance = distance(expected, state), closestLength = 0;
        for (std::size_t i = 0; i < pending_.size() && closestDistance > 0; ++i) {
            applyTo(expected, pending_[i]);
            if (std::size_t d = distance(expected, state); d < closestDistance) {
                closestDistance = d;
                closest = expected;
                closestLength = i + 1;
            }
        }
        if (closestDistance == 0) return std::nullopt;
        return finding(what + " lists no prefix of the " + std::to_string(pending_.size()) +
                       " writes after the acknowledged ones; beside the closest (" + std::to_string(closestLength) +
                       " writes):" + describe(closest, state));
    }

    std::string finding(const std::string& what) const {
        return "seed " + std::to_string(seed_) + ", step " + std::to_string(step_) + ": " + what +
               (lastLoss_.empty() ? "" : " (last: " + lastLoss_ + ")");
    }

    std::uint64_t seed_;
    std::string dir_;
    Counts& counts_;
    std::mt19937_64 random_;
    std::shared_ptr<FaultPlan> plan_;
    std::shared_ptr<FaultInjectionEnv> env_ = std::make_shared<FaultInjectionEnv>();
    StoreOptions options_;
    std::unique_ptr<SegmentedIndex> store_;
    State acknowledged_, issued_;
    std::vector<Operation> pending_;
    int step_ = 0;
    std::string lastLoss_;
};

// A flush that fails part-way through a store that keeps going: faults armed for one flush, lifted,
// then (as the case says) the flush retried, more entries written and synced, the store closed or the
// power lost; the next open must list every entry.
struct FailedFlushCase {
    std::vector<Fault> faults;
    bool retried = false;
    enum class End { Close, PowerLoss, PowerLossKeepingTheRemovalOf, PowerLossUndoingTheRemovalOf } end = End::Close;
    const char* kept = "";  // the file whose removal a power loss keeps (or undoes), when the case says so
    bool firstFlush = false;  // the failing flush is the store's first: no manifest yet
};

void runFailedFlushCase(const FailedFlushCase& c) {
    testing::ScratchDir scratch;
    const std::string dir = scratch / "names";
    auto plan = std::make_shared<FaultPlan>(0);
    auto env = std::make_shared<FaultInjectionEnv>();
    env->setFaultHook([plan](const char* operation, const std::string& path) { return plan->ask(operation, path); });
    StoreOptions options;
    options.env = env;
    State written;
    auto put = [&](SegmentedIndex& store, const std::string& folder, int count) {
        std::vector<StoreEntry> entries;
        for (int i = 0; i < count; ++i) {
            entries.push_back(entry(folder + "/" + std::to_string(i), "v"));
            written[entries.back().key] = "v";
        }
        ASSERT_TRUE(store.insertEntries(std::move(entries)).isOk());
    };
    {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << opened.error().text();
        SegmentedIndex& store = *opened.value();
        if (!c.firstFlush) {
            put(store, "/a", 3);
            ASSERT_TRUE(store.waitForFlush().isOk());
        }
        put(store, "/b", 60);
        plan->arm(c.faults);
        ASSERT_FALSE(store.waitForFlush().isOk()) << "the flush met its faults";
        plan->disarm();
        if (c.retried) {
            ASSERT_TRUE(store.waitForFlush().isOk());
        }
        put(store, "/c", 5);
        ASSERT_TRUE(store.syncWal().isOk());
        if (c.end != FailedFlushCase::End::Close) env->setFilesystemActive(false);
    }
    if (c.end == FailedFlushCase::End::PowerLoss) env->dropUnsyncedData();
    if (c.end == FailedFlushCase::End::PowerLossKeepingTheRemovalOf) {
        env->dropUnsyncedData([&](const std::vector<std::string>& paths) {
            return paths.size() == 1 && paths[0].ends_with(c.kept) && paths[0].find(".tmp") == std::string::npos;
        });
    }
    if (c.end == FailedFlushCase::End::PowerLossUndoingTheRemovalOf) {
        env->dropUnsyncedData([&](const std::vector<std::string>& paths) {
            return std::none_of(paths.begin(), paths.end(), [&](const std::string& path) { return path.ends_with(c.kept); });
        });
    }
    env->setFilesystemActive(true);
    for (int reopen = 0; reopen < 2; ++reopen) {
        auto opened = SegmentedIndex::open(dir, options);
        ASSERT_TRUE(opened) << "reopen " << reopen << ": " << opened.error().text();
        opened.value()->waitForRecovery();
        auto listed = opened.value()->lookup("");
        ASSERT_TRUE(listed) << listed.error().text();
        State state;
        for (const StoreEntry& e : listed.value()) state[e.key] = e.value;
        EXPECT_EQ(state, written) << "reopen " << reopen << ":" << describe(written, state);
    }
}

using Mode = Fault::Mode;

// The manifest write of a flush fails, so its new Segment is removed, and the last step of that
// removal (the dropped marker's) fails too; the flush is retried under the same number and published.
// The marker left behind must not make a later open remove the published Segment.
TEST(FailedFlushTest, ARetriedFlushKeepsItsSegmentWhenAnEarlierRemovalLeftItsMarker) {
    runFailedFlushCase({{Fault{"rename", Target::Manifest, ENOSPC, Mode::Once}, Fault{"remove", Target::RemovalMarker, EIO, Mode::Once}},
                        true, FailedFlushCase::End::Close});
}

// The manifest write of a flush fails, and the removal of its new Segment fails for every file but
// the checksum file (renamed to the marker, and the marker removed): an unnamed Segment without its
// checksum file stays. Its entries are still in the journal; no open may refuse over it.
TEST(FailedFlushTest, AnUnpublishedSegmentLeftWithoutItsChecksumFileLocksNothingOut) {
    runFailedFlushCase({{Fault{"rename", Target::Manifest, EIO, Mode::Once}, Fault{"remove", Target::SegmentFile, EIO, Mode::Always}},
                        false, FailedFlushCase::End::Close});
}

// The same removal, ended by a power loss before the folder was synced, on a file system that wrote
// back the removal of one file and not the rest, the marker's rename included: files of an unnamed
// Segment are missing without a marker to say so. Its entries are still in the journal; no open may
// refuse over it.
TEST(FailedFlushTest, AnUnsyncedRemovalCutShortByAPowerLossLocksNothingOut) {
    for (const char* kept : {".post", ".dat"}) {
        SCOPED_TRACE(kept);
        runFailedFlushCase({{Fault{"rename", Target::Manifest, ENOSPC, Mode::Once}}, false,
                            FailedFlushCase::End::PowerLossKeepingTheRemovalOf, kept});
    }
}

// The same in a store whose first flush it is: there is no manifest yet to say which Segments are
// live; the marker's rename is made durable before anything else of the Segment goes.
TEST(FailedFlushTest, AnUnsyncedRemovalInAStoreWithoutAManifestLocksNothingOut) {
    FailedFlushCase c{{Fault{"rename", Target::Manifest, ENOSPC, Mode::Once}}, false,
                      FailedFlushCase::End::PowerLossKeepingTheRemovalOf, ".post"};
    c.firstFlush = true;
    runFailedFlushCase(c);
}

// The load of a committed Segment fails in a store's first flush, so the Segment is removed; a power
// loss keeps every removal of it but one file's, the marker's included: nothing may be left of it
// without the marker, or the next open finds part of a Segment and no word of its removal.
TEST(FailedFlushTest, ARemovalWhoseMarkerWentLastLeavesNoPartOfASegmentBehind) {
    FailedFlushCase c{{Fault{"open", Target::SegmentFile, ENOSPC, Mode::Once}}, false,
                      FailedFlushCase::End::PowerLossUndoingTheRemovalOf, ".post"};
    c.firstFlush = true;
    runFailedFlushCase(c);
}

// The folder sync of a rotation fails: the new journal's name is not durable, and the entries synced
// into it afterwards must still survive a power loss: the journal's sync makes its name durable too.
TEST(FailedFlushTest, EntriesSyncedAfterARotationWhoseFolderSyncFailedSurviveAPowerLoss) {
    runFailedFlushCase({{Fault{"syncdir", Target::Any, EIO, Mode::Once}}, false, FailedFlushCase::End::PowerLoss});
}

std::vector<std::string> runSeeds(const std::vector<std::uint64_t>& seeds, int steps, Counts& counts) {
    std::vector<std::string> findings;
    for (std::uint64_t seed : seeds) {
        testing::ScratchDir scratch;
        ++counts.seeds;
        Workload workload(seed, scratch / "names", counts);
        if (auto finding = workload.run(steps)) findings.push_back(*finding);
    }
    return findings;
}

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return otherwise;
    return std::strtoull(text, nullptr, 10);
}

void report(const Counts& counts, const std::vector<std::string>& findings) {
    std::cout << "[ faults   ] " << counts.seeds << " seeds, " << counts.operations << " writes (" << counts.failedOperations
              << " failed), " << counts.faults << " injected faults, " << counts.powerLosses << " power losses, "
              << counts.reopens << " reopens, " << findings.size() << " findings\n";
    for (const std::string& finding : findings) std::cout << "[ finding  ] " << finding << "\n";
}

// 80 steps of a seed: about 45 writes, 35 injected faults, 5 power losses and 11 reopens.
constexpr int kSteps = 80;

void runAndReport(const std::vector<std::uint64_t>& seeds, std::vector<std::string>& findings, int stepsBy = kSteps) {
    const int steps = static_cast<int>(std::min<std::uint64_t>(fromEnvironment("KESTRIN_FAULT_STEPS", stepsBy), 1u << 20));
    Counts counts;
    if (tracing()) {
        log::setSink(std::make_shared<const log::Sink>([](log::Level, std::string_view, std::string_view message) {
            std::cout << "    log: " << message << "\n";
        }));
    }
    findings = runSeeds(seeds, steps, counts);
    if (tracing()) log::setSink(nullptr);
    report(counts, findings);
}

// Seeds chosen at random; those that found faults are below.
const std::uint64_t kSeeds[] = {0, 1, 2, 3};

TEST(RandomFaultTest, WorkloadsUnderFaultsAndPowerLossesKeepEveryAcknowledgedWrite) {
    std::vector<std::uint64_t> seeds(std::begin(kSeeds), std::end(kSeeds));
    if (std::uint64_t count = fromEnvironment("KESTRIN_FAULT_SEEDS", 0); count > 0) {
        std::uint64_t first = fromEnvironment("KESTRIN_FAULT_FIRST_SEED", 0);
        seeds.clear();
        for (std::uint64_t i = 0; i < count; ++i) seeds.push_back(first + i);
    }
    std::vector<std::string> findings;
    runAndReport(seeds, findings);
    EXPECT_TRUE(findings.empty());
}

// Seeds that found faults of the store, each run to the step that found it; each fault is also a
// fixed case, in FailedFlushTest unless named:
//   184 (step 94) a removal marker left by a failed flush removed the Segment the retried flush
//       published under the same number: every open refused ("missing, while segments.manifest names it");
//   5 (step 6) a failed publication whose removal failed for all files but the checksum file: every
//       open refused ("….sum: missing");
//   8 (step 59) a removal of an unpublished Segment, not synced, cut by a power loss that kept part of
//       it: every open refused ("….post: missing");
//   108 (step 9), 197 (step 48) entries synced into the journal after a rotation whose folder sync
//       failed were lost at a power loss;
//   292 (step 20) the removal of the Segment of a store's first flush, not synced, cut by a power
//       loss that kept part of it: every open refused ("….post: missing");
//   5054 (step 154), 5093 (step 94), 5131 (step 134), 5240 (step 58) records whose sync had failed were
//       replayed at an open whose recovery then journalled their tombstones durably and failed to
//       publish: a power loss kept the tombstones and dropped the records before them
//       (RecoveryFaultTest.ReplayedJournalsAreMadeDurableBeforeAnythingIsBuiltOnThem); the same seeds,
//       and 2 (step 76) of the seeds above, with 1857 below, read a store opened under faults whose
//       recovery had failed (to make a journal durable, to journal the tombstones, to publish) and
//       listed its Segments without the journals' records
//       (RecoveryFaultTest.AnOpenFailingAtAnyStepAnswersExactlyOrWithAnError);
//   1857 (step 105) records left unsynced by a close whose journal sync failed were replayed by an open
//       whose recovery failed to commit; a power loss kept what it made durable and lost a removal;
//   5188 (step 39) the removal of a Segment whose load failed in a store's first flush, cut by a power
//       loss that kept the marker's removal and not that of one file: every open refused ("….seg: missing");
//   5268 (step 23, in some runs only: the sequence numbers come from the clock) a listing failed on a
//       frozen journal cut short inside a record whose byte five before the end read as the checksum
//       tag ("a record length runs past the records that follow it")
//       (JournalChecksumTest.ACutWhereARecordHoldsTheChecksumTagIsATornTail).
TEST(RandomFaultTest, SeedsThatFoundFaults) {
    for (auto [seed, steps] : {std::pair{184, 95}, {5, 7}, {8, 60}, {108, 10}, {197, 49}, {292, 21}, {5054, 155},
                               {5093, 95}, {5131, 135}, {5240, 59}, {1857, 106}, {5188, 40}, {5268, 24}}) {
        std::vector<std::string> findings;
        runAndReport({static_cast<std::uint64_t>(seed)}, findings, steps);
        EXPECT_TRUE(findings.empty()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace qel::kestrin
