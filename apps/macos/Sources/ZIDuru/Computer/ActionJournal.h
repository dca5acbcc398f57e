#pragma once
// The action journal of the computer host: one entry per phase change of an act, a ledger that accepts
// only legal phase moves, and the marker of actions a host generation left unsettled.
//
// Entries and markers are the host's own stored records, not wire records: they are read plainly
// (members by name, unknown members ignored, no bounds or patterns), so an old or newer stored form
// still reads. The ledger has no stored form; the host rebuilds it by replaying its stored entries.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Computer/OperationPhase.h"
#include "platform/json/JSONValue.h"
#include "platform/json/Record.h"
#include "platform/time/Time.h"

namespace qel {

struct HostJournalEntry {
    std::string actionId;
    std::string runId;
    std::string operationId;
    std::int64_t hostGeneration = 0;
    OperationPhase phase = OperationPhase::intent;
    std::optional<JSONValue> result;  // an encoded ActionResultWire, as the host stored it
    std::string at;                   // journal time text

    HostJournalEntry() = default;
    // `at` is stamped in the journal time format.
    HostJournalEntry(std::string actionId, std::string runId, std::string operationId, std::int64_t hostGeneration,
                     OperationPhase phase, std::optional<JSONValue> result, time::Instant at);

    // Journal time: ISO 8601 in UTC with three fraction digits and "Z".
    static std::string timestamp(time::Instant at);

    // Plain reading: members not listed are ignored.
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&HostJournalEntry::actionId>("actionId"), field<&HostJournalEntry::runId>("runId"),
                     field<&HostJournalEntry::operationId>("operationId"),
                     field<&HostJournalEntry::hostGeneration>("hostGeneration"),
                     field<&HostJournalEntry::phase>("phase"),
                     // Absent or null both read as no result; only a present result is written.
                     optionalOrNull<&HostJournalEntry::result>("result"), field<&HostJournalEntry::at>("at"));
    }
};
extern template struct json::Codec<HostJournalEntry>;

// The actions one host generation left unsettled.
struct UnsettledMarker {
    std::int64_t hostGeneration = 0;
    std::vector<std::string> actionIds;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&UnsettledMarker::hostGeneration>("hostGeneration"),
                     field<&UnsettledMarker::actionIds>("actionIds"));
    }
};
extern template struct json::Codec<UnsettledMarker>;

class HostJournalLedger {
public:
    // Why an entry was refused.
    struct Rejection {
        // The phase move is not allowed; `from` is none when the action was not yet journalled.
        struct IllegalTransition {
            std::string actionId;
            std::optional<OperationPhase> from;
            OperationPhase to = OperationPhase::intent;
            friend bool operator==(const IllegalTransition&, const IllegalTransition&) = default;
        };
        // The entry names a journalled action with another run or operation.
        struct IdentityChanged {
            std::string actionId;
            friend bool operator==(const IdentityChanged&, const IdentityChanged&) = default;
        };
        std::variant<IllegalTransition, IdentityChanged> value;
        friend bool operator==(const Rejection&, const Rejection&) = default;
    };

    HostJournalLedger() = default;
    // init(replaying:): the first stored entry of an action may be in any phase; later ones must be legal
    // moves. Refused entries are dropped silently.
    explicit HostJournalLedger(std::span<const HostJournalEntry> replaying);

    // Takes the entry, or answers why not and changes nothing. A new action must start at intent.
    [[nodiscard]] std::optional<Rejection> apply(const HostJournalEntry& entry);
    // Whether apply would take the entry; changes nothing.
    bool accepts(const HostJournalEntry& entry) const;

    // The latest entry of that action.
    std::optional<HostJournalEntry> entry(const std::string& actionId) const;
    // The latest entries not settled, oldest accepted first.
    std::vector<HostJournalEntry> unsettled() const;
    // The largest host generation among the latest entries; 0 when empty.
    std::int64_t maxGeneration() const;
    // Distinct actions (not entries).
    std::int64_t count() const { return static_cast<std::int64_t>(latest_.size()); }
    // Entries accepted since creation, replayed ones included.
    std::int64_t counter() const { return counter_; }
    // The sequence number of the action's latest entry, or none.
    std::optional<std::int64_t> sequence(const std::string& actionId) const;

    // The latest entries in sequence order without all but the last `keepingSettled` settled ones (none
    // when it is 0 or less). The ledger is unchanged; the host rebuilds from the result.
    std::vector<HostJournalEntry> compacted(std::int64_t keepingSettled) const;

private:
    std::optional<Rejection> take(const HostJournalEntry& entry, bool startingAnywhere);
    std::optional<Rejection> check(const HostJournalEntry& entry, bool startingAnywhere) const;
    std::vector<const HostJournalEntry*> ordered() const;

    std::map<std::string, HostJournalEntry> latest_;
    std::map<std::string, std::int64_t> sequence_;
    std::int64_t counter_ = 0;
};

}  // namespace qel
