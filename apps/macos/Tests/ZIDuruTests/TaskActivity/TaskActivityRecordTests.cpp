// Task activity records built member-wise: what they write, that they read back equal, and what their
// equality tells apart. Decoding rules and failure texts are covered by the qel-wire fixtures.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "Computer/Wire/ComputerEnums.h"
#include "TaskActivity/Wire/ComputerActivityWire.h"
#include "TaskActivity/Wire/TaskActivityGrantWire.h"
#include "TaskActivity/Wire/TaskActivityRequestWire.h"
#include "TaskActivity/Wire/TaskActivitySnapshotWire.h"

namespace qel {
namespace {

using Grant = TaskActivityGrantWire;
using Request = TaskActivityRequestWire;

// Only the label and the origins vary; the browser target and the saved persistence are fixed, so
// two grants built here differ in nothing but the arguments.
Grant accessGrant(std::string label, std::vector<std::string> origins) {
    return Grant{Grant::ComputerAccess{Grant::ComputerAccess::TargetKind::browser, std::move(label), std::move(origins),
                                       Grant::ComputerAccess::Persistence::saved}};
}

// Mixes filled, empty and absent members. The confirmation has an empty detail and no subagent,
// while the input request has a subagent and an empty creation time, so the encoded text shows how
// each kind is written. Later tests also rely on the confirmation being the first request and on a
// computer activity being present.
TaskActivityRunWire sampleRun() {
    TaskActivityRunWire run;
    run.taskId = "task-1";
    run.runId = "run-1";
    run.title = "Book a table";
    run.source = TaskActivityRunWire::Source::command;
    run.provider = "p";
    run.status = TaskActivityRunWire::Status::awaitingConfirmation;
    run.startedAt = "t0";
    run.updatedAt = "t1";
    run.requests.push_back(Request{Request::Confirmation{"req-1", 2, "t0", std::nullopt, accessGrant("Chrome", {}),
                                                         "Allow", "", false, std::nullopt,
                                                         Request::Confirmation::Review{
                                                             Request::Confirmation::Review::Outcome::unavailable, ""}}});
    // The repeated option is kept: options are an ordered list, not a set.
    run.requests.push_back(Request{Request::Input{"req-2", 1, "", "sub", "Which?", {"a", "a"}, std::nullopt}});
    run.step = TaskActivityRunWire::Step::tool;

    // inFlight is not set here, yet it appears as false in the JSON because it is a plain member
    // with a default and not an optional one.
    ComputerActivityWire activity;
    activity.operation.toolCallId = "call";
    activity.operation.op = ComputerActivityOperationWire::Op::requestAccess;
    activity.target = ComputerActivityTargetWire{ComputerActivityTargetWire::Browser{std::nullopt, "Chrome"}};
    run.computer = activity;
    return run;
}

TEST(TaskActivityRecords, BuiltRunWritesDeclarationOrderAndOmitsAbsentMembers) {
    const TaskActivityRunWire run = sampleRun();
    // The whole text is compared, so member order is part of the check. An absent member has no
    // key at all, not a null, while empty texts and lists are written as "" and []. Each variant
    // value opens with its kind, followed by its own members.
    EXPECT_EQ(json::encode(run),
              R"({"taskId":"task-1","runId":"run-1","title":"Book a table","source":"command","provider":"p",)"
              R"("status":"awaiting_confirmation","startedAt":"t0","updatedAt":"t1","requests":[)"
              R"({"kind":"confirmation","requestId":"req-1","revision":2,"createdAt":"t0","scope":{"kind":"computerAccess",)"
              R"("targetKind":"browser","targetLabel":"Chrome","origins":[],"persistence":"saved"},"title":"Allow",)"
              R"("detail":"","detailClipped":false,"review":{"outcome":"unavailable","reason":""}},)"
              R"({"kind":"input","requestId":"req-2","revision":1,"createdAt":"","subagent":"sub","title":"Which?",)"
              R"("options":["a","a"]}],"step":"tool","computer":{"operation":{"toolCallId":"call","op":"requestAccess",)"
              R"("inFlight":false},"target":{"kind":"browser","label":"Chrome"}}})");
}

// The two spellings of café differ in bytes, one code point U+00E9 against an e followed by the
// combining accent U+0301. They still compare equal, so a plain byte comparison of the texts would
// break this test.
TEST(TaskActivityRecords, EqualityComparesMemberByMember) {
    // Same variant, equal members; texts by canonical equivalence.
    EXPECT_EQ(accessGrant("caf\u00e9", {"a"}), accessGrant("cafe\u0301", {"a"}));
    // Origins compare in order.
    EXPECT_NE(accessGrant("x", {"a", "b"}), accessGrant("x", {"b", "a"}));
    // Another variant is never equal, whatever its members.
    const Grant file{Grant::File{Grant::File::Tool::read, Grant::File::Location::inside}};
    const Grant tool{Grant::Tool{Grant::Tool::Tool_::bash}};
    EXPECT_NE(file, tool);

    // An absent optional member equals only an absent one: not an empty text.
    TaskActivityRunWire a = sampleRun();
    TaskActivityRunWire b = a;
    EXPECT_EQ(a, b);
    b.terminalAt = "";
    EXPECT_NE(a, b);
    // Starting again from a before each change leaves exactly one difference, so every inequality
    // below has a single cause.
    b = a;
    b.computer->problem = ComputerActivityProblemWire{"code", std::nullopt, ""};
    EXPECT_NE(a, b);
    b = a;
    // std::get throws if the first request is not a confirmation, so this depends on the order in
    // which sampleRun adds them.
    std::get<Request::Confirmation>(b.requests[0].value).review.reset();
    EXPECT_NE(a, b);
    b = a;
    std::swap(b.requests[0], b.requests[1]);
    EXPECT_NE(a, b);
}

TEST(TaskActivityRecords, StepKindsFollowTheComputerWire) {
    using StepKind = ComputerActivityOperationWire::StepKind;
    // The two enums share their raw values but stay separate types, so one cannot stand in for the
    // other without a conversion.
    static_assert(!std::is_same_v<StepKind, ComputerStepKind>, "distinct types");
    const auto& wire = allCases<ComputerStepKind>();
    const auto& activity = allCases<StepKind>();
    // This has to stop the test on a mismatch: the loop indexes both lists by the length of the
    // wire list and would read past the end of a shorter one.
    ASSERT_EQ(activity.size(), wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) EXPECT_EQ(rawValue(activity[i]), rawValue(wire[i])) << i;
}

}  // namespace
}  // namespace qel
