// Host operations beyond the fixtures: the kind of each case, the observe payload, equality, and a
// request that carries twelve steps of different kinds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/ExecutionEnvelope.h"
#include "Computer/Wire/HostOperations.h"
#include "Registry/StepSamples.h"

namespace qel {
namespace {

// Decodes host operations and whole requests from JSON assembled out of shared fragments, then
// inspects the typed result. `actRequest` wraps a window of the step samples in a full request,
// while `operation` decodes a single operation without the envelope. The last two tests build
// their values directly and check how a deadline moves between text and instant, and what makes
// two envelopes or two identities equal.
const std::string kRef =
    R"({"id":"target:1","bindingId":"b-1","bindingRevision":1,"hostGeneration":3,"engine":"qel","engineGeneration":1,)"
    R"("native":{"pid":42,"processStart":"boot 1"}})";
const std::string kBinding = R"({"kind":"native","bindingId":"b-1","revision":1,"hash":")" + std::string(64, 'a') +
                             R"(","label":"Notes","bundleId":"com.example.Notes","appName":"Notes","appPath":"/Applications/Notes.app"})";

// The order of the samples matters: the twelve-step test expects sample i to be of the kind at
// position i in `allCases<ComputerStepKind>()`.
const std::vector<std::string>& kSteps = registry::stepSamples();

// Joins `count` samples, starting at `firstStep`, with a comma before each one but the first, and
// places them in the `steps` array. The indexing is unchecked, so `firstStep + count` must not
// exceed the number of samples.
std::string actRequest(std::size_t firstStep, std::size_t count) {
    std::string steps;
    for (std::size_t i = firstStep; i < firstStep + count; ++i) steps += (steps.empty() ? "" : ",") + kSteps[i];
    return R"({"requestId":"req-1","hostId":"host-a","hostGeneration":3,"serviceEpoch":"epoch-1","envelope":{)"
           R"("taskId":"task-1","runId":"run-1","executionId":"exec-1","toolCallId":"call/1","operationId":"op 1",)"
           R"("grantRef":{"grantId":"g-1","version":2},"unattended":false,"foregroundAllowed":true,)"
           R"("deadlineAt":"2026-03-04T05:06:07.089Z"},"op":{"kind":"act","action":{)"
           R"("actionId":"0F8FAD5B-D9CB-469F-A165-70867728950E","targetRefId":"target:1","observationRefId":"obs.1",)"
           R"("steps":[)" +
           steps +
           R"(],"postcondition":{"kind":"urlMatches","pattern":"https://example.com/done"},"recipeStepId":"step_1",)"
           R"("surfaceRefId":"win:1"}}})";
}

TEST(HostRequestWire, TwelveStepsOfEveryKind) {
    // Fatal on purpose: the loops below use the same index for the samples and the kinds, so lists
    // of different length would make every later comparison meaningless. With fourteen samples the
    // windows start at 0 and at 14 - 12 = 2, covering positions 0 to 11 and 2 to 13.
    ASSERT_EQ(kSteps.size(), allCases<ComputerStepKind>().size());
    // Two acts of twelve steps cover the fourteen kinds between them.
    for (std::size_t first : {std::size_t{0}, kSteps.size() - 12}) {
        const auto request = json::decode<HostRequestWire>(actRequest(first, 12));
        // Stops the test before `std::get`, which throws if the variant holds another case.
        ASSERT_EQ(request.op.kind(), "act");
        const auto& action = std::get<HostOperationWire::Act>(request.op.value).action;
        ASSERT_EQ(action.steps.size(), 12u);
        // The window offset has to be added back: in the second pass step 0 is sample 2, so it is
        // compared with kind 2.
        for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(action.steps[i].kind(), allCases<ComputerStepKind>()[first + i]);
        // Written back canonically, slashes stay bare.
        const std::string canonical = ComputerWireCoding::encode(request);
        // JSON also allows a slash to be written with a backslash before it; this search finds the
        // identifier only in its bare form.
        EXPECT_NE(canonical.find(R"("toolCallId":"call/1")"), std::string::npos);
    }
    // A thirteenth step is one too many.
    std::string thirteen = actRequest(0, 12);
    // The marker is the bracket that closes `steps` together with the key after it. Putting the
    // extra sample in front of that bracket makes it the last array item and leaves the rest of
    // the request as it was.
    const std::string extra = "," + kSteps[0] + "],\"postcondition\"";
    thirteen.replace(thirteen.find("],\"postcondition\""), std::string("],\"postcondition\"").size(), extra);
    try {
        (void)json::decode<HostRequestWire>(thirteen);
        FAIL() << "13 steps decoded";
    } catch (const json::DecodingError& e) {
        EXPECT_EQ(e.message(), "steps must have 1 to 12 items.");
        // The path ends at the array, without an item index, since the count is refused and not a
        // particular step.
        EXPECT_EQ(e.pathText(), "op.action.steps");
    }
}

// A text that does not decode throws out of this helper, and GoogleTest then reports the calling
// test as failed.
HostOperationWire operation(const std::string& json) { return json::decode<HostOperationWire>(json); }

TEST(HostOperationWire, KindOfEveryCase) {
    // Several rows also sit on a lower edge that must still decode: `status` and `screenContext`
    // with empty identifier lists, and `screenShare` with a timeout of 0.
    const struct {
        std::string json;
        std::string_view kind;
    } cases[] = {
        {R"({"kind":"prepareAccess","target":{"kind":"application","application":"Notes"}})", "prepareAccess"},
        {R"({"kind":"openAccess","binding":)" + kBinding + R"(,"persistent":true})", "openAccess"},
        {R"({"kind":"targets","bindings":[)" + kBinding + "]}", "targets"},
        {R"({"kind":"observe","targetRef":)" + kRef + R"(,"include":{"tree":true,"screenshot":false,"text":false}})",
         "observe"},
        {R"({"kind":"act","action":{"actionId":"0f8fad5b-d9cb-469f-a165-70867728950e","targetRefId":"t","observationRefId":"o","steps":[)" +
             kSteps[0] + "]}}",
         "act"},
        {R"({"kind":"status","actionIds":[]})", "status"},
        {R"({"kind":"release","targetRef":)" + kRef + "}", "release"},
        {R"({"kind":"screenShare","mode":"read","timeoutMs":0})", "screenShare"},
        {R"({"kind":"screenContext","targetRefIds":[],"includeShared":true,"limit":1})", "screenContext"},
    };
    for (const auto& c : cases) EXPECT_EQ(operation(c.json).kind(), c.kind);
}

TEST(HostOperationWire, ObservePayload) {
    const auto bare =
        operation(R"({"kind":"observe","targetRef":)" + kRef + R"(,"include":{"tree":true,"screenshot":true,"text":true}})");
    // A reference into `bare`, which is why the decoded operation is kept in a named variable
    // instead of a temporary.
    const auto& observe = std::get<HostOperationWire::Observe>(bare.value).observe;
    // Members missing from the text read as empty optionals and are no error.
    EXPECT_EQ(observe.surfaceRefId, std::nullopt);
    EXPECT_EQ(observe.region, std::nullopt);
    EXPECT_TRUE(observe.include.text);
    EXPECT_EQ(observe.targetRef.native->pid, 42);

    const auto withSurface = operation(R"({"kind":"observe","targetRef":)" + kRef +
                                       R"(,"surfaceRefId":"win:2","include":{"tree":true,"screenshot":true,"text":true}})");
    // The two operations differ only in `surfaceRefId`, so equality has to look inside the payload
    // and not just at the kind.
    EXPECT_NE(bare, withSurface);
    EXPECT_NE(operation(R"({"kind":"status","actionIds":["0f8fad5b-d9cb-469f-a165-70867728950e"]})"),
              operation(R"({"kind":"status","actionIds":[]})"));
}

TEST(ExecutionEnvelopeWire, Deadline) {
    // The constructor takes an instant but the envelope keeps text. The last three digits of
    // 1741064767089 become the fraction .089, and `deadline()` gives the same millisecond back.
    ExecutionEnvelopeWire built("task-1", "run-1", "", "", "op", std::nullopt, false, true,
                                time::Instant{1'741'064'767'089});
    EXPECT_EQ(built.deadlineAt, "2025-03-04T05:06:07.089Z");
    EXPECT_EQ(built.deadline(), time::Instant{1'741'064'767'089});

    ExecutionEnvelopeWire read = built;
    // Assigning the text directly bypasses the constructor. `deadline()` reads whatever text is
    // there now, and text that is no timestamp yields an empty optional instead of an error.
    read.deadlineAt = "soon";
    EXPECT_EQ(read.deadline(), std::nullopt);
    read.deadlineAt = "2025-01-02T03:04:05.678Z";
    EXPECT_EQ(read.deadline(), time::Instant{1'735'787'045'678});
    // The same instant written another way is another envelope.
    ExecutionEnvelopeWire other = read;
    other.deadlineAt = "2025-01-02T03:04:05.678000Z";
    EXPECT_EQ(other.deadline(), read.deadline());
    // Equality compares the stored text, so .678 and .678000 differ here although both give the
    // instant 1735787045678.
    EXPECT_NE(other, read);
}

TEST(HostIdentityWire, EqualityAndHash) {
    const HostIdentityWire a{"req-1", "host-a", 3, "epoch-1"};
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ(a, (HostIdentityWire{"req-1", "host-a", 3, "epoch-1"}));
    EXPECT_NE(a, (HostIdentityWire{"req-1", "host-a", 4, "epoch-1"}));
    EXPECT_NE(a, (HostIdentityWire{"req-1", "host-a", 3, "epoch-2"}));
    // Canonically equivalent texts are equal and hash alike.
    const HostIdentityWire composed{"caf\u00e9", "h", 1, "e"};
    // The first text holds é as the single scalar U+00E9, the second as e followed by the
    // combining accent U+0301. Their bytes differ, so a plain byte comparison would call them
    // unequal.
    const HostIdentityWire decomposed{"cafe\u0301", "h", 1, "e"};
    EXPECT_EQ(composed, decomposed);
    // Equal keys must have equal hashes, or an unordered container could miss an identity that it
    // already holds.
    EXPECT_EQ(std::hash<HostIdentityWire>{}(composed), std::hash<HostIdentityWire>{}(decomposed));
}

}  // namespace
}  // namespace qel
