/*
 * Keeps the latest accepted entry of each action with a running number, and refuses an entry that
 * changes an action's identity or makes a phase move that canAdvance rejects. Live and replayed
 * entries share one path, take, which runs check first and writes only when it passes; they differ
 * only in the phase a new action may start from. The two maps share their keys and are written
 * together, so acceptance order can be rebuilt from them. A compacted list can be replayed into a
 * new ledger, whose numbers start again at 1.
 */
#include "Computer/ActionJournal.h"

#include <algorithm>
#include <set>

namespace qel {

HostJournalEntry::HostJournalEntry(std::string actionId_, std::string runId_, std::string operationId_,
                                   std::int64_t hostGeneration_, OperationPhase phase_,
                                   std::optional<JSONValue> result_, time::Instant at_)
    : actionId(std::move(actionId_)),
      runId(std::move(runId_)),
      operationId(std::move(operationId_)),
      hostGeneration(hostGeneration_),
      phase(phase_),
      result(std::move(result_)),
      at(timestamp(at_)) {}

std::string HostJournalEntry::timestamp(time::Instant at) { return time::wireTimestamp(at); }

HostJournalLedger::HostJournalLedger(std::span<const HostJournalEntry> replaying) {
    // Span order matters, as each entry is judged against those accepted before it. Starting
    // anywhere is needed because a compacted journal holds only an action's latest entry, which
    // may be well past intent.
    for (const auto& entry : replaying) (void)take(entry, true);
}

// startingAnywhere matters only for an action the ledger does not hold; a known action must pass
// canAdvance either way.
std::optional<HostJournalLedger::Rejection> HostJournalLedger::check(const HostJournalEntry& entry,
                                                                     bool startingAnywhere) const {
    const auto stored = latest_.find(entry.actionId);
    if (stored != latest_.end()) {
        // Identity first, run before operation; generation, result and time are not compared.
        if (!json::equalText(stored->second.runId, entry.runId) ||
            !json::equalText(stored->second.operationId, entry.operationId)) {
            return Rejection{Rejection::IdentityChanged{entry.actionId}};
        }
        if (!canAdvance(stored->second.phase, entry.phase)) {
            return Rejection{Rejection::IllegalTransition{entry.actionId, stored->second.phase, entry.phase}};
        }
        return std::nullopt;
    }
    if (!startingAnywhere && entry.phase != initialOperationPhase) {
        return Rejection{Rejection::IllegalTransition{entry.actionId, std::nullopt, entry.phase}};
    }
    return std::nullopt;
}

std::optional<HostJournalLedger::Rejection> HostJournalLedger::take(const HostJournalEntry& entry,
                                                                    bool startingAnywhere) {
    // Checking before any write keeps a refused entry from using up a number or replacing the
    // stored one.
    if (auto rejection = check(entry, startingAnywhere)) return rejection;
    ++counter_;
    latest_.insert_or_assign(entry.actionId, entry);
    // An accepted entry moves its action to the end of the order: after A, B, A the numbers are
    // B=2 and A=3, so B comes first.
    sequence_.insert_or_assign(entry.actionId, counter_);
    return std::nullopt;
}

std::optional<HostJournalLedger::Rejection> HostJournalLedger::apply(const HostJournalEntry& entry) {
    return take(entry, false);
}

bool HostJournalLedger::accepts(const HostJournalEntry& entry) const { return !check(entry, false).has_value(); }

std::optional<HostJournalEntry> HostJournalLedger::entry(const std::string& actionId) const {
    const auto found = latest_.find(actionId);
    if (found == latest_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::int64_t> HostJournalLedger::sequence(const std::string& actionId) const {
    const auto found = sequence_.find(actionId);
    if (found == sequence_.end()) return std::nullopt;
    return found->second;
}

// The pointers refer into latest_, so they hold only while the ledger is alive and unchanged; the
// public callers copy the entries out before returning.
std::vector<const HostJournalEntry*> HostJournalLedger::ordered() const {
    std::vector<std::pair<std::int64_t, const HostJournalEntry*>> keyed;
    keyed.reserve(latest_.size());
    for (const auto& [id, entry] : latest_) {
        const auto seq = sequence_.find(id);
        keyed.emplace_back(seq == sequence_.end() ? 0 : seq->second, &entry);
    }
    // The map iterates by action id, so acceptance order has to be restored by sorting on the
    // numbers.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const HostJournalEntry*> out;
    out.reserve(keyed.size());
    for (const auto& [seq, entry] : keyed) out.push_back(entry);
    return out;
}

std::vector<HostJournalEntry> HostJournalLedger::unsettled() const {
    std::vector<HostJournalEntry> out;
    for (const HostJournalEntry* entry : ordered()) {
        if (isUnsettled(entry->phase)) out.push_back(*entry);
    }
    return out;
}

std::int64_t HostJournalLedger::maxGeneration() const {
    std::int64_t highest = 0;
    bool any = false;
    for (const auto& [id, entry] : latest_) {
        // The flag lets the first entry set the value even when its generation is negative;
        // comparing with the initial 0 alone would then answer 0.
        if (!any || entry.hostGeneration > highest) highest = entry.hostGeneration;
        any = true;
    }
    return highest;
}

std::vector<HostJournalEntry> HostJournalLedger::compacted(std::int64_t keepingSettled) const {
    const auto all = ordered();
    std::vector<const HostJournalEntry*> settled;
    for (const HostJournalEntry* entry : all) {
        if (entry->phase == OperationPhase::settled) settled.push_back(entry);
    }
    // Clamping comes before the cast, so -1 gives 0 instead of a huge unsigned value, and 5 with
    // three settled entries gives 3, which keeps the iterator below inside the vector.
    const auto keep = static_cast<std::size_t>(
        std::clamp<std::int64_t>(keepingSettled, 0, static_cast<std::int64_t>(settled.size())));
    // The last settled entries are the most recently accepted. Membership goes by address, which
    // works because both lists hold the same pointers from one ordered() call.
    std::set<const HostJournalEntry*> kept(settled.end() - static_cast<std::ptrdiff_t>(keep), settled.end());
    std::vector<HostJournalEntry> out;
    for (const HostJournalEntry* entry : all) {
        if (entry->phase != OperationPhase::settled || kept.contains(entry)) out.push_back(*entry);
    }
    return out;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<HostJournalEntry>;
template struct json::Codec<UnsettledMarker>;

}  // namespace qel
