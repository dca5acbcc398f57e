// Action results, evidence, downloads and status records: strict decoding with the rule texts, and
// builders whose records always read back.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Computer/ActionJournal.h"
#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/ComputerWireCoding.h"
#include "Support/OutcomeLines.h"
#include "platform/json/Outcome.h"

namespace qel {
namespace {

using test_support::corrupted;
using test_support::ok;

// Checks the wire types for action results, evidence, downloads and host records from two sides:
// what strict decoding accepts or refuses, and what the constructors do with values beyond the
// same limits. The decoding half is a table: with() edits one member of the minimal result, run()
// picks the type to decode, and the outcome is compared as one string. The builder half passes
// oversized or malformed values and, for action results, decodes the encoded record again. The
// last test turns journal entries into records, where a settled phase needs a stored result that
// decodes.
const std::string kResultAction = "0f8fad5b-d9cb-469f-a165-70867728950e";
// Member order matters here, because the text is also compared byte for byte with what the encoder
// writes. It is built from kResultAction, so it has to stay below it: globals in one source file
// are initialised from top to bottom.
const std::string kMinimal = R"({"actionId":")" + kResultAction +
                             R"(","dispatch":"not_dispatched","effect":"none","completedSteps":0,"evidence":[],"retry":"safe"})";

// The minimal result with one member added at the end (or a member replaced when it exists).
std::string with(const std::string& member, const std::string& value) {
    std::string doc = kMinimal;
    // The quotes and the colon are part of the search key, so a member name cannot match inside a
    // value or a longer name.
    const std::string key = "\"" + member + "\":";
    const auto at = doc.find(key);
    // The last character is the closing brace, so inserting at size() - 1 puts the new member just
    // inside the object.
    if (at == std::string::npos) return doc.insert(doc.size() - 1, "," + key + value);
    const auto start = at + key.size();
    // The old value ends at the next comma or closing brace. For an array the search starts at its
    // closing bracket, so commas between items would not end it early. This is enough for the flat
    // values in kMinimal; a string holding a comma or a brace would be cut in the middle.
    const auto end = doc.find_first_of(",}", doc[start] == '[' ? doc.find(']', start) : start);
    return doc.replace(start, end - start, value);
}

// Builds n visible characters out of 2n Unicode scalars and 3n bytes, so a length limit gives a
// different answer for each way of counting. With n = 250 that is 500 scalars in 750 bytes,
// exactly at the limit for invalidated; one more letter makes 501 and is refused.
std::string combiningPairs(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "e\xCC\x81";  // two scalars each
    return s;
}

struct ActionResultCase {
    const char* name;
    // Selects the decoder in run(): "result", "evidence", "download" or "record".
    std::string type;
    std::string input;
    std::string expected;
};

class ActionResultDecoding : public ::testing::TestWithParam<ActionResultCase> {};

std::string run(const std::string& type, const std::string& json) {
    if (type == "result") return json::decodeOutcome<ActionResultWire>(json);
    if (type == "evidence") return json::decodeOutcome<ComputerEvidenceWire>(json);
    if (type == "download") return json::decodeOutcome<ComputerDownloadWire>(json);
    // Any other type string lands here as well, so a misspelled type in a case is decoded as a
    // host record.
    return json::decodeOutcome<HostActionRecordWire>(json);
}

// The whole outcome is one string, so a case fails on a different error kind, coding path, message
// or member order, and not just on success against failure.
TEST_P(ActionResultDecoding, DecodesOrFailsWithTheRuleText) {
    const ActionResultCase& c = GetParam();
    EXPECT_EQ(run(c.type, c.input), c.expected) << c.input;
}

// An operationId with a space and an empty at are both accepted, so the record_any_at case expects
// this text back unchanged.
const std::string kRecord = R"({"actionId":")" + kResultAction + R"(","runId":"run-1","operationId":"op 1","hostGeneration":1,"phase":"intent","at":""})";

// Limits are tested on both sides where it matters, as with stoppedAt 11 and 12. Accepted input is
// written back in the type's own member order: stoppedAt is appended last but returns after
// completedSteps. An explicit null for an optional member is an error, unlike leaving the member
// out. In the download cases "/" fails on length, having one character, while "a/b" is long enough
// and fails on the pattern. Each case name becomes part of a test name, so it must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActionResultDecoding,
    ::testing::Values(
        ActionResultCase{"minimal", "result", kMinimal, ok(kMinimal)},
        ActionResultCase{"completed_13", "result", with("completedSteps", "13"),
             corrupted(R"(["completedSteps"])", "completedSteps must be 0 to 12.")},
        ActionResultCase{"stopped_at_11", "result", with("stoppedAt", "11"),
             ok(R"({"actionId":")" + kResultAction +
                R"(","dispatch":"not_dispatched","effect":"none","completedSteps":0,"stoppedAt":11,"evidence":[],"retry":"safe"})")},
        ActionResultCase{"stopped_at_12", "result", with("stoppedAt", "12"), corrupted(R"(["stoppedAt"])", "stoppedAt must be 0 to 11.")},
        ActionResultCase{"stopped_at_null", "result", with("stoppedAt", "null"),
             R"({"ok":false,"kind":"valueNotFound","path":["stoppedAt"],"message":"Expected Int value but found null instead."})"},
        ActionResultCase{"error_null", "result", with("error", "null"),
             R"({"ok":false,"kind":"valueNotFound","path":["error"],"message":"Expected Dictionary value but found null instead."})"},
        ActionResultCase{"route_null", "result", with("route", "null"),
             R"({"ok":false,"kind":"valueNotFound","path":["route"],"message":"Expected String value but found null instead."})"},
        ActionResultCase{"downloads_null", "result", with("downloads", "null"),
             R"({"ok":false,"kind":"valueNotFound","path":["downloads"],"message":"Expected Array value but found null instead."})"},
        ActionResultCase{"invalidated_500", "result", with("invalidated", "\"" + combiningPairs(250) + "\""),
             ok(R"({"actionId":")" + kResultAction + R"(","dispatch":"not_dispatched","effect":"none","completedSteps":0,"evidence":[],"retry":"safe","invalidated":")" +
                combiningPairs(250) + "\"}")},
        ActionResultCase{"invalidated_501_counts_scalars", "result", with("invalidated", "\"" + combiningPairs(250) + "x\""),
             corrupted(R"(["invalidated"])", "invalidated must have 0 to 500 characters.")},
        ActionResultCase{"dispatch_case_name_refused", "result", with("dispatch", "\"notDispatched\""),
             corrupted(R"(["dispatch"])", "Cannot initialize Dispatch from invalid String value notDispatched")},
        ActionResultCase{"retry_raw_value", "result", with("retry", "\"after_review\""),
             ok(R"({"actionId":")" + kResultAction +
                R"(","dispatch":"not_dispatched","effect":"none","completedSteps":0,"evidence":[],"retry":"after_review"})")},
        ActionResultCase{"evidence_21", "result", with("evidence", "[" + [] {
                 // Joins 21 valid items, one over the limit, with a comma before each item but the
                 // first, so the count is the only thing wrong.
                 std::string s;
                 for (int i = 0; i < 21; ++i) s += std::string(i ? "," : "") + R"({"kind":"text","summary":""})";
                 return s;
             }() + "]"),
             corrupted(R"(["evidence"])", "evidence must have 0 to 20 items.")},
        ActionResultCase{"nested_disturbance", "result", with("disturbances", R"([{"kind":"raise","attribution":"agent","repaired":true,"extra":1}])"),
             corrupted(R"(["disturbances",0,"extra"])", "Unexpected member extra.")},
        ActionResultCase{"undeclared", "result", with("steps", "1"), corrupted(R"(["steps"])", "Unexpected member steps.")},
        ActionResultCase{"action_id_no_dashes", "result", R"({"actionId":"0f8fad5bd9cb469fa16570867728950e"})",
             corrupted(R"(["actionId"])",
                       "actionId must match ^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$.")},
        ActionResultCase{"evidence_resource", "evidence", R"({"resourceId":"r-1","summary":"Saved","kind":"file"})",
             ok(R"({"kind":"file","summary":"Saved","resourceId":"r-1"})")},
        ActionResultCase{"evidence_resource_pattern", "evidence", R"({"kind":"file","summary":"","resourceId":"a/b"})",
             corrupted(R"(["resourceId"])", "resourceId must match ^[a-zA-Z0-9_-]+$.")},
        ActionResultCase{"download_slash_only", "download", R"({"name":"a","path":"/","bytes":0})",
             corrupted(R"(["path"])", "path must have 2 to 4096 characters.")},
        ActionResultCase{"download_relative", "download", R"({"name":"a","path":"a/b","bytes":0})",
             corrupted(R"(["path"])", "path must match ^/.")},
        ActionResultCase{"download_negative", "download", R"({"name":"a","path":"/a","bytes":-1})",
             corrupted(R"(["bytes"])", "bytes must be 0 to 9223372036854775807.")},
        ActionResultCase{"download_empty_mime", "download", R"({"name":"a","path":"/a","bytes":1,"mime":""})",
             corrupted(R"(["mime"])", "mime must have 1 to 255 characters.")},
        ActionResultCase{"record_any_at", "record", kRecord, ok(kRecord)},
        ActionResultCase{"record_generation_zero", "record",
             R"({"actionId":")" + kResultAction + R"(","runId":"r","operationId":"o","hostGeneration":0})",
             corrupted(R"(["hostGeneration"])", "hostGeneration must be 1 to 9223372036854775807.")},
        ActionResultCase{"record_phase_unknown", "record",
             R"({"actionId":")" + kResultAction + R"(","runId":"r","operationId":"o","hostGeneration":1,"phase":"unknown"})",
             corrupted(R"(["phase"])", "Cannot initialize ComputerActionPhase from invalid String value unknown")},
        ActionResultCase{"record_with_result", "record",
             R"({"actionId":")" + kResultAction + R"(","runId":"r","operationId":"o","hostGeneration":1,"phase":"settled","result":)" +
                 kMinimal + R"(,"at":"2026-01-01T00:00:00.000Z"})",
             ok(R"({"actionId":")" + kResultAction + R"(","runId":"r","operationId":"o","hostGeneration":1,"phase":"settled","result":)" +
                kMinimal + R"(,"at":"2026-01-01T00:00:00.000Z"})")}),
    [](const ::testing::TestParamInfo<ActionResultCase>& info) { return std::string(info.param.name); });

using Dispatch = ActionResultWire::Dispatch;
using Effect = ActionResultWire::Effect;
using Retry = ActionResultWire::Retry;
using Disturbance = ComputerDisturbanceWire;

// Numbers out of range are moved to the nearest limit, long lists and strings are cut, and empty
// optional lists become absent instead of being written as [].
TEST(ActionResultBuilder, ClampsCutsAndLeavesEmptyListsOut) {
    std::vector<ComputerEvidenceWire> evidence;
    // Each summary is its own index, which shows which end of the list is kept: "19" as the last
    // of twenty means the first twenty stayed and 20 to 24 were dropped.
    for (int i = 0; i < 25; ++i) evidence.emplace_back(ComputerEvidenceWire::Kind::text, std::to_string(i));
    const ActionResultWire r(kResultAction, Dispatch::settled, Effect::unknown, -3, 40, std::nullopt, evidence,
                             Retry::afterReview, std::string(600, 'i'), std::nullopt, std::nullopt, {}, {});
    EXPECT_EQ(r.completedSteps, 0);
    EXPECT_EQ(r.stoppedAt, 11);
    ASSERT_EQ(r.evidence.size(), 20u);
    EXPECT_EQ(r.evidence.back().summary, "19");
    EXPECT_EQ(r.invalidated->size(), 500u);
    EXPECT_FALSE(r.disturbances.has_value());
    EXPECT_FALSE(r.downloads.has_value());
    // The strict decoder is the real check here: a value the constructor left out of range would
    // be refused when read back.
    EXPECT_EQ(json::decode<ActionResultWire>(ComputerWireCoding::encode(r)), r);

    const ActionResultWire minimal(kResultAction, Dispatch::notDispatched, Effect::none, 0, std::nullopt, std::nullopt, {},
                                   Retry::safe);
    // Absent optionals must be left out of the text altogether, since the decoder refuses null for
    // them.
    EXPECT_EQ(json::encode(minimal), kMinimal);
    // The upper side of the clamp: 30 completed steps become 12, as -3 became 0 above.
    EXPECT_EQ(ActionResultWire(kResultAction, Dispatch::settled, Effect::none, 30, std::nullopt, std::nullopt, {}, Retry::safe)
                  .completedSteps,
              12);
}

// The items here are default constructed and filled field by field, which bypasses their own
// builders, so the result constructor has to bring them within the limits itself.
TEST(ActionResultBuilder, MendsItemsMadeElsewhere) {
    ComputerErrorWire longError;
    longError.message = std::string(2500, 'm');
    Disturbance longDetail;
    longDetail.detail = std::string(250, 'd');
    ComputerEvidenceWire rawEvidence;
    rawEvidence.summary = std::string(600, 's');
    // The spaces break the resourceId pattern. The id is dropped while the evidence item stays,
    // with its summary cut.
    rawEvidence.resourceId = "not an id";
    ComputerDownloadWire relative;
    relative.name = "a";
    relative.path = "rel/a";
    ComputerDownloadWire good;
    good.name = std::string(300, 'n');
    good.path = "/Users/me/Downloads/a.pdf";
    good.bytes = -7;
    // An empty mime is below the minimum of one character, so it becomes absent and the download
    // is kept.
    good.mime = "";
    const ActionResultWire r(kResultAction, Dispatch::dispatched, Effect::unknown, 1, 1, longError, {rawEvidence},
                             Retry::never, std::nullopt, ComputerDelivery::foreground, ActionResultWire::Route::events,
                             std::vector<Disturbance>(9, longDetail), {relative, good, good, good, good, good, good});
    EXPECT_EQ(r.error->message.size(), 2000u);
    EXPECT_EQ(r.evidence[0].summary.size(), 500u);
    EXPECT_FALSE(r.evidence[0].resourceId.has_value());
    ASSERT_EQ(r.disturbances->size(), 8u);
    EXPECT_EQ((*r.disturbances)[0].detail->size(), 200u);
    // The order decides the count: seven go in, six remain after the filter and five after the
    // cut. Cutting first would leave only four.
    ASSERT_EQ(r.downloads->size(), 5u);  // the relative path is left out, then five are kept
    EXPECT_EQ((*r.downloads)[0].name.size(), 255u);
    EXPECT_EQ((*r.downloads)[0].bytes, 0);
    EXPECT_FALSE((*r.downloads)[0].mime.has_value());
    EXPECT_EQ(json::decode<ActionResultWire>(ComputerWireCoding::encode(r)), r);
}

// The evidence constructor always yields an item and cuts the summary, whereas the download
// builder returns an optional, because a bad name or path has no usable replacement.
TEST(ActionResultItems, EvidenceAndDownloadBuilders) {
    const ComputerEvidenceWire e(ComputerEvidenceWire::Kind::url, std::string(501, 'u'), "res_1");
    EXPECT_EQ(e.summary.size(), 500u);
    EXPECT_EQ(e.resourceId, "res_1");
    EXPECT_EQ(json::encode(ComputerEvidenceWire(ComputerEvidenceWire::Kind::value, "v")), R"({"kind":"value","summary":"v"})");

    EXPECT_FALSE(ComputerDownloadWire::make("", "/a", 1).has_value());
    EXPECT_FALSE(ComputerDownloadWire::make("a", "/", 1).has_value());
    EXPECT_FALSE(ComputerDownloadWire::make("a", "a/b", 1).has_value());
    // A negative size is not a reason to refuse: -1 becomes 0 and the download is still built.
    auto d = ComputerDownloadWire::make("report.pdf", "/tmp/report.pdf", -1, "application/pdf");
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(json::encode(*d), R"({"name":"report.pdf","path":"/tmp/report.pdf","bytes":0,"mime":"application/pdf"})");
}

// A record is settled only if the entry is settled and its stored value decodes as an action
// result; a settled entry that fails this is reported as dispatched, without a result.
TEST(HostActionRecordFromJournal, PhaseFollowsTheEntryAndTheResultReadingBack) {
    const JSONValue valid = json::decode<JSONValue>(kMinimal);
    // Decoding to a generic JSONValue applies none of the result rules, so values that the wire
    // type refuses can still be stored in an entry.
    const JSONValue extraMember = json::decode<JSONValue>(with("extra", "1"));
    const JSONValue outOfRange = json::decode<JSONValue>(with("completedSteps", "13"));
    const JSONValue notARecord = JSONValue(std::string("done"));
    struct Row {
        const char* name;
        OperationPhase entryPhase;
        // No value means that the entry holds no result at all, which is different from holding
        // one that does not decode.
        std::optional<JSONValue> stored;
        ComputerActionPhase phase;
        bool hasResult;
    };
    // The first three rows carry a valid result and still expect none, so the entry's phase is
    // decisive before the result counts. An unknown entry becomes dispatched. The last row holds
    // infinity, which JSON cannot express, and must give the same fallback instead of an
    // exception.
    const Row rows[] = {
        {"intent_with_result", OperationPhase::intent, valid, ComputerActionPhase::intent, false},
        {"dispatched_with_result", OperationPhase::dispatched, valid, ComputerActionPhase::dispatched, false},
        {"unknown_with_result", OperationPhase::unknown, valid, ComputerActionPhase::dispatched, false},
        {"settled_with_result", OperationPhase::settled, valid, ComputerActionPhase::settled, true},
        {"settled_without_result", OperationPhase::settled, std::nullopt, ComputerActionPhase::dispatched, false},
        {"settled_extra_member", OperationPhase::settled, extraMember, ComputerActionPhase::dispatched, false},
        {"settled_out_of_range", OperationPhase::settled, outOfRange, ComputerActionPhase::dispatched, false},
        {"settled_not_a_record", OperationPhase::settled, notARecord, ComputerActionPhase::dispatched, false},
        {"settled_not_finite", OperationPhase::settled,
         JSONValue(JSONValue::Object{{"completedSteps", JSONValue(std::numeric_limits<double>::infinity())}}),
         ComputerActionPhase::dispatched, false},
    };
    for (const auto& row : rows) {
        // The instant counts milliseconds since the Unix epoch, so 1000 must print as one second
        // past midnight.
        const HostJournalEntry entry(kResultAction, "run-1", "op", 7, row.entryPhase, row.stored, time::Instant{1000});
        const HostActionRecordWire record(entry);
        EXPECT_EQ(record.phase, row.phase) << row.name;
        EXPECT_EQ(record.result.has_value(), row.hasResult) << row.name;
        EXPECT_EQ(record.actionId, kResultAction) << row.name;
        EXPECT_EQ(record.runId, "run-1") << row.name;
        EXPECT_EQ(record.operationId, "op") << row.name;
        EXPECT_EQ(record.hostGeneration, 7) << row.name;
        EXPECT_EQ(record.at, "1970-01-01T00:00:01.000Z") << row.name;
    }
    // The table checks only that a result is present; this compares its content with the decoded
    // original.
    const HostActionRecordWire settled(HostJournalEntry(kResultAction, "run-1", "op", 7, OperationPhase::settled, valid, time::Instant{0}));
    EXPECT_EQ(settled.result, json::decode<ActionResultWire>(kMinimal));
    // Identity is copied without validation.
    HostJournalEntry odd;
    odd.actionId = "not-a-uuid";
    // Zero is below the minimum of 1 that decoding accepts, so it shows that the constructor does
    // not raise the value.
    odd.hostGeneration = 0;
    EXPECT_EQ(HostActionRecordWire(odd).actionId, "not-a-uuid");
    EXPECT_EQ(HostActionRecordWire(odd).hostGeneration, 0);
}

}  // namespace
}  // namespace qel
