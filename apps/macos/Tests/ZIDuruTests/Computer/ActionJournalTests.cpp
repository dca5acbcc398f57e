// The action journal: acceptance of entries, replay, ordering, compaction, and the plain stored form of
// entries and markers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Computer/ActionJournal.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using enum OperationPhase;
using Rejection = HostJournalLedger::Rejection;

// Builds an entry without a result at one fixed instant, so two entries made from the same
// arguments compare equal and a test varies just the fields it names.
HostJournalEntry entry(std::string action, OperationPhase phase, std::string run = "r1", std::string op = "o1",
                       std::int64_t generation = 1) {
    return HostJournalEntry(std::move(action), std::move(run), std::move(op), generation, phase, std::nullopt,
                            time::Instant{1'700'000'000'000});
}

// Keeps the order of the entries, so a comparison of ids checks the sequence as well as the
// membership.
std::vector<std::string> ids(const std::vector<HostJournalEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.actionId);
    return out;
}

// A live apply is strict about the first phase, while the replaying constructor takes whatever
// phase comes first. Replay needs that freedom because a compacted journal may no longer hold the
// intent of an action.
TEST(HostJournalLedger, NewActionMustStartAtIntent) {
    for (OperationPhase phase : {dispatched, settled, unknown}) {
        HostJournalLedger ledger;
        const auto rejection = ledger.apply(entry("a", phase));
        ASSERT_TRUE(rejection.has_value()) << rawValue(phase);
        // The nullopt is the previous phase: the ledger has no entry for this action yet.
        EXPECT_EQ(*rejection, (Rejection{Rejection::IllegalTransition{"a", std::nullopt, phase}}));
        // A refused entry leaves no trace. Neither the number of actions nor the sequence counter
        // may move, or a later entry would skip a number.
        EXPECT_EQ(ledger.count(), 0);
        EXPECT_EQ(ledger.counter(), 0);

        // Replay takes the same entry as the first one of the action.
        const std::vector<HostJournalEntry> stored{entry("a", phase)};
        HostJournalLedger replayed(stored);
        EXPECT_EQ(replayed.entry("a")->phase, phase);
    }
}

// Settled ends an action, unknown may still be settled, and a phase may not repeat or go back to
// intent. Settling straight from intent is legal too, since the setup of two cases relies on it.
TEST(HostJournalLedger, PhaseMovesThroughApply) {
    struct Case {
        std::vector<OperationPhase> accepted;  // applied first, all accepted
        OperationPhase next;
        bool accepts;
    };
    const Case cases[] = {
        {{intent}, dispatched, true},
        {{intent, dispatched}, settled, true},
        {{intent}, unknown, true},
        {{intent, unknown}, settled, true},
        {{intent, settled}, settled, false},
        {{intent}, intent, false},
        {{intent, dispatched}, dispatched, false},
        {{intent, settled}, unknown, false},
        {{intent, dispatched}, intent, false},
    };
    for (const auto& c : cases) {
        HostJournalLedger ledger;
        // The setup has to succeed before the last phase means anything, so a refusal here ends
        // the test.
        for (OperationPhase p : c.accepted) ASSERT_FALSE(ledger.apply(entry("a", p)).has_value());
        const auto before = ledger.counter();
        // Asks accepts on the same state that apply sees next, so the two must give the same
        // answer.
        EXPECT_EQ(ledger.accepts(entry("a", c.next)), c.accepts);
        EXPECT_EQ(ledger.counter(), before);  // accepts changes nothing
        const auto rejection = ledger.apply(entry("a", c.next));
        EXPECT_EQ(!rejection.has_value(), c.accepts) << rawValue(c.next);
        if (rejection) {
            // The rejection names the phase the action was in and the one it was asked to take.
            // For intent, settled and then unknown, that is settled and unknown.
            EXPECT_EQ(*rejection, (Rejection{Rejection::IllegalTransition{"a", c.accepted.back(), c.next}}));
            EXPECT_EQ(ledger.counter(), before);
            EXPECT_EQ(ledger.entry("a")->phase, c.accepted.back());
        }
    }
}

// An action stays bound to the run and operation of its first entry. The second entry of the loop
// breaks both rules, with a new run and a repeated intent, and must still be reported as a changed
// identity.
TEST(HostJournalLedger, IdentityIsCheckedBeforeThePhase) {
    HostJournalLedger ledger;
    ASSERT_FALSE(ledger.apply(entry("a", intent, "r1", "o1")).has_value());
    // Another run with a legal phase; another run with an illegal phase; another operation.
    for (const auto& e : {entry("a", dispatched, "r2", "o1"), entry("a", intent, "r2", "o1"),
                          entry("a", dispatched, "r1", "o2")}) {
        EXPECT_EQ(ledger.apply(e), (Rejection{Rejection::IdentityChanged{"a"}}));
    }
    // Three refusals have not advanced the counter past the one accepted intent.
    EXPECT_EQ(ledger.counter(), 1);
    // A new generation on the same action is fine.
    EXPECT_FALSE(ledger.apply(entry("a", dispatched, "r1", "o1", 7)).has_value());
    EXPECT_EQ(ledger.maxGeneration(), 7);
}

// The constructor skips what it cannot accept and goes on. Here a takes intent and settled and
// loses the late dispatched; b starts at dispatched and loses the intent of another run. That
// leaves three accepted entries for two actions.
TEST(HostJournalLedger, ReplayDropsIllegalEntriesSilently) {
    const std::vector<HostJournalEntry> stored{entry("a", intent), entry("a", settled), entry("a", dispatched),
                                               entry("b", dispatched), entry("b", intent, "r2")};
    HostJournalLedger ledger(stored);
    EXPECT_EQ(ledger.entry("a")->phase, settled);
    EXPECT_EQ(ledger.entry("b")->phase, dispatched);
    EXPECT_EQ(ledger.counter(), 3);
    EXPECT_EQ(ledger.count(), 2);
}

// The count is per action, while the counter and the sequence grow with each accepted entry: three
// phases of a give a count of 1 and a sequence of 3.
TEST(HostJournalLedger, CountsAndSequences) {
    HostJournalLedger ledger;
    ASSERT_FALSE(ledger.apply(entry("a", intent)).has_value());
    ASSERT_FALSE(ledger.apply(entry("a", dispatched)).has_value());
    ASSERT_FALSE(ledger.apply(entry("a", settled)).has_value());
    EXPECT_EQ(ledger.count(), 1);
    EXPECT_EQ(ledger.counter(), 3);
    EXPECT_EQ(ledger.sequence("a"), 3);
    EXPECT_EQ(ledger.entry("zzz"), std::nullopt);
    // An empty ledger reports generation 0 rather than no value.
    EXPECT_EQ(HostJournalLedger().maxGeneration(), 0);
}

// Order follows the latest sequence, not the first. The intents take 1, 2 and 3, then a moves to
// 4, which puts it behind b and c.
TEST(HostJournalLedger, AnActionMovesToThePlaceOfItsLatestEntry) {
    HostJournalLedger ledger;
    ASSERT_FALSE(ledger.apply(entry("a", intent)).has_value());
    ASSERT_FALSE(ledger.apply(entry("b", intent)).has_value());
    ASSERT_FALSE(ledger.apply(entry("c", intent)).has_value());
    ASSERT_FALSE(ledger.apply(entry("a", dispatched)).has_value());
    EXPECT_EQ(ids(ledger.unsettled()), (std::vector<std::string>{"b", "c", "a"}));
    ASSERT_FALSE(ledger.apply(entry("c", settled)).has_value());
    // Settling c gives it the newest sequence but also removes it from the unsettled list.
    EXPECT_EQ(ids(ledger.unsettled()), (std::vector<std::string>{"b", "a"}));
}

TEST(HostJournalLedger, Compaction) {
    HostJournalLedger ledger;
    // s1 settled, u1 intent, s2 settled, s3 settled, u2 unknown, in that sequence order.
    for (const char* id : {"s1", "u1", "s2", "s3", "u2"}) ASSERT_FALSE(ledger.apply(entry(id, intent)).has_value());
    // The intents took sequences 1 to 5, so these second entries take 6 to 10 and fix the final
    // order as s1, u1, s2, s3, u2.
    ASSERT_FALSE(ledger.apply(entry("s1", settled)).has_value());
    ASSERT_FALSE(ledger.apply(entry("u1", dispatched)).has_value());
    ASSERT_FALSE(ledger.apply(entry("s2", settled)).has_value());
    ASSERT_FALSE(ledger.apply(entry("s3", settled)).has_value());
    ASSERT_FALSE(ledger.apply(entry("u2", unknown)).has_value());

    const struct {
        // Limits the settled actions only, newest first; unsettled ones are kept whatever the
        // limit. With 1, s3 (sequence 9) stays and s2 (8) goes. A negative limit acts like 0, and
        // the largest integer must simply keep everything.
        std::int64_t keep;
        std::vector<std::string> ids;
    } cases[] = {
        {-5, {"u1", "u2"}},
        {0, {"u1", "u2"}},
        {1, {"u1", "s3", "u2"}},
        {2, {"u1", "s2", "s3", "u2"}},
        {3, {"s1", "u1", "s2", "s3", "u2"}},
        {json::kMaxInt, {"s1", "u1", "s2", "s3", "u2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(ledger.compacted(c.keep)), c.ids) << c.keep;
    // Compaction returns a list and leaves the ledger itself untouched.
    EXPECT_EQ(ledger.count(), 5);

    // Rebuilding from the compacted entries keeps their phases.
    const auto kept = ledger.compacted(1);
    // The kept s3 is a single settled entry with no intent before it, so this works only because
    // replay accepts any first phase.
    HostJournalLedger rebuilt(kept);
    EXPECT_EQ(rebuilt.entry("s3")->phase, settled);
    EXPECT_EQ(rebuilt.entry("u2")->phase, unknown);
    EXPECT_EQ(rebuilt.entry("s1"), std::nullopt);
}

// The encoded text is compared whole, so the member order is part of the stored form. A missing
// result is left out instead of being written as null.
TEST(HostJournalEntry, StoredForm) {
    HostJournalEntry e = entry("a", intent);
    // The instant of the helper counts milliseconds since 1970 and is stored as UTC text with
    // three decimals.
    EXPECT_EQ(e.at, "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(json::encode(e),
              R"({"actionId":"a","runId":"r1","operationId":"o1","hostGeneration":1,"phase":"intent",)"
              R"("at":"2023-11-14T22:13:20.000Z"})");
    e.result = JSONValue(JSONValue::Object{{"actionId", "x"}});
    const std::string withResult = json::encode(e);
    EXPECT_NE(withResult.find(R"("result":{"actionId":"x"})"), std::string::npos);
    // The round trip must also bring back the nested result.
    EXPECT_EQ(json::decode<HostJournalEntry>(withResult), e);
}

// Decoding checks presence and type but not meaning: a negative generation and a time that is no
// date both pass.
TEST(HostJournalEntry, PlainDecoding) {
    // The failing cases append a second phase or hostGeneration to this text, so they also rely on
    // the later of two equal members winning.
    const std::string base = R"("actionId":"a","runId":"r","operationId":"o","hostGeneration":-2,"phase":"settled",)"
                             R"("at":"whenever")";
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"unknown members are ignored, null result is none", "{" + base + R"(,"result":null,"extra":[1]})",
         R"({"ok":true,"value":{"actionId":"a","runId":"r","operationId":"o","hostGeneration":-2,"phase":"settled","at":"whenever"}})"},
        {"missing member", R"({"actionId":"a"})",
         R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"runId\"."})"},
        {"unknown phase", "{" + base + R"(,"phase":"done"})",
         R"({"ok":false,"kind":"dataCorrupted","path":["phase"],"message":"Cannot initialize OperationPhase from invalid String value done"})"},
        {"wrong type", "{" + base + R"(,"hostGeneration":"1"})",
         R"({"ok":false,"kind":"typeMismatch","path":["hostGeneration"],"message":"Expected to decode Int but found a string instead."})"},
    };
    // A missing member is reported with an empty path, and a bad value with the path of its
    // member.
    for (const auto& c : cases) EXPECT_EQ(json::decodeOutcome<HostJournalEntry>(c.input), c.expected) << c.name;
}

// Unknown members are ignored, and the output order does not depend on the input order. An empty
// list of actions is valid, but a missing one is an error.
TEST(UnsettledMarker, StoredForm) {
    EXPECT_EQ(json::decodeOutcome<UnsettledMarker>(R"({"note":1,"actionIds":[],"hostGeneration":3})"),
              R"({"ok":true,"value":{"hostGeneration":3,"actionIds":[]}})");
    EXPECT_EQ(json::decodeOutcome<UnsettledMarker>(R"({"hostGeneration":3})"),
              R"({"ok":false,"kind":"keyNotFound","path":[],"message":"No value associated with key \"actionIds\"."})");
}

}  // namespace
}  // namespace qel
