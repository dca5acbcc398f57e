/*
 * Checks which device resources conflict, in what order they are acquired, and how a claim for
 * them is decided. The decision tests feed a requested set, its owner, the claims already held,
 * those queued ahead and the background admission into one function, which answers with grant,
 * wait or a refusal. The answers are turned into short texts, so a table row can state its
 * expected result in a few words. Shared resources and owner helpers keep the rows short.
 */
#include "Computer/Arbitration/ResourceClaims.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qel {
namespace {

using R = DeviceResource;
using Reason = BackgroundAdmission::Reason;

const R kScreen = R::interactiveScreen();
const R kInput = R::globalInput();
const R kClip = R::clipboard();
// Both pages differ only in their last part, which is enough to make them separate resources.
const R kPageA = R::page("p", "c", "a");
const R kPageB = R::page("p", "c", "b");
const R kProc = R::process(42, 7);

// The operations share one run, so two owners differ only by their id.
ClaimOwner op(const char* id) { return ClaimOwner::computer({"run", id}); }
ClaimOwner user(UserFeature f) { return ClaimOwner::user(f); }

// Depends on the order of the alternatives in the variant; a new or moved alternative would be
// printed under a wrong name. The start of a process is left out, so 42 with start 7 and 42 with
// start 8 print alike.
std::string show(const R& r) {
    switch (r.value.index()) {
    case 0: return "screen";
    case 1: return "input";
    case 2: return "clipboard";
    case 3: return "process " + std::to_string(std::get<R::Process>(r.value).pid);
    default: return "page " + std::get<R::Page>(r.value).pageId;
    }
}

// Reads the optional that belongs to each kind: waitFor for a wait, resource for busy, reentrant
// and out of order, admission for a closed admission. The admission reason is printed as its enum
// number, so unsettled appears as 1 and stopping as 2.
std::string show(const ClaimDecision& d) {
    if (d.kind == ClaimDecision::Kind::grant) return "grant";
    if (d.kind == ClaimDecision::Kind::wait) return "wait " + show(*d.waitFor);
    const ClaimRefusal& r = *d.refusal;
    switch (r.kind) {
    case ClaimRefusal::Kind::busy: return "busy " + show(*r.resource);
    case ClaimRefusal::Kind::reentrant: return "reentrant " + show(*r.resource);
    case ClaimRefusal::Kind::outOfOrder: return "outOfOrder " + show(*r.resource);
    case ClaimRefusal::Kind::admissionClosed: return "admissionClosed " + std::to_string(int(*r.admission));
    case ClaimRefusal::Kind::interactiveScreen: return "interactiveScreen";
    default: return "other";
    }
}

// Compares each pair in both directions, including a resource with itself.
TEST(DeviceResource, ConflictsAreSymmetricAndFollowTheTable) {
    const std::vector<R> all{kScreen, kInput, kClip, kProc, R::process(42, 8), R::process(43, 7), kPageA, kPageB,
                             R::page("q", "c", "a")};
    // A second, simpler statement of the conflict rule. Screen and input conflict with each other
    // and with any process or page, whereas processes and pages conflict only when equal. Process
    // 42 with start 7 therefore does not conflict with process 42 with start 8.
    const auto expected = [](const R& a, const R& b) {
        const auto ia = a.value.index();
        const auto ib = b.value.index();
        // Has to come before the next test, which would otherwise make the clipboard conflict with
        // the screen and the input.
        if (ia == 2 || ib == 2) return ia == ib;
        if (ia <= 1 || ib <= 1) return true;
        return a == b;
    };
    for (const R& a : all) {
        for (const R& b : all) {
            EXPECT_EQ(a.conflicts(b), expected(a, b)) << show(a) << " / " << show(b);
            EXPECT_EQ(a.conflicts(b), b.conflicts(a)) << show(a) << " / " << show(b);
        }
    }
}

// The session-wide resources come first, then processes, then pages. Processes sort by signed pid
// and then by start, so -1 with start 2 precedes -1 with start 9, and both precede 5. The page
// starting with a comes before those starting with p, although its later parts are larger.
TEST(DeviceResource, AcquisitionOrder) {
    const std::vector<R> mixed{kPageB, R::process(-1, 9), kClip, kPageA, R::process(5, 1), R::process(-1, 2),
                               kScreen, kInput, R::page("a", "z", "z")};
    const std::vector<R> sorted{kScreen, kInput, kClip, R::process(-1, 2), R::process(-1, 9), R::process(5, 1),
                                R::page("a", "z", "z"), kPageA, kPageB};
    EXPECT_EQ(R::acquisitionOrder(mixed), sorted);
    // The start is compared unsigned: the largest start is the last.
    EXPECT_LT(R::process(1, 1), R::process(1, ~0ULL));
    // Equal resources must not be less than each other; std::set, which holds the claims, depends
    // on that.
    EXPECT_FALSE(kScreen < R::interactiveScreen());
    EXPECT_TRUE(kClip.isSessionWide());
    EXPECT_FALSE(kProc.isSessionWide());
}

// The first argument is the owner who asks and the second the one already there. A recording may
// join a screenshot, but a screenshot may not join a recording.
TEST(ResourceClaimPlan, CoexistsIsNotSymmetric) {
    EXPECT_TRUE(ResourceClaimPlan::coexists(user(UserFeature::screenRecording), user(UserFeature::screenshot)));
    EXPECT_FALSE(ResourceClaimPlan::coexists(user(UserFeature::screenshot), user(UserFeature::screenRecording)));
    EXPECT_TRUE(ResourceClaimPlan::coexists(user(UserFeature::textWrite), user(UserFeature::screenRecording)));
    EXPECT_FALSE(ResourceClaimPlan::coexists(user(UserFeature::textWrite), user(UserFeature::copySelection)));
    EXPECT_FALSE(ResourceClaimPlan::coexists(op("a"), user(UserFeature::screenRecording)));
    EXPECT_FALSE(ResourceClaimPlan::coexists(user(UserFeature::screenRecording), op("a")));
}

struct Case {
    const char* name;
    // Being a set, it is walked in resource order and not in the order written in a row.
    std::set<R> resources;
    ClaimOwner owner;
    // Each entry gives an owner, its resources and whether it is an escalation.
    std::vector<ClaimEntry> held;
    // Claims waiting ahead of this one, in the same form as the held ones.
    std::vector<ClaimEntry> queued;
    BackgroundAdmission admission;
    // Asks for global input on top of what an operation already holds. Any other resource set, or
    // a user as owner, is refused as out of order.
    bool escalation;
    std::string expected;
};

// The groups of rows follow the precedence of the checks: admission, escalation guard, empty
// claim, held claims, acquisition order, queue. Where two checks could answer, the row shows which
// one wins; a closed admission, for example, hides a malformed escalation.
TEST(ResourceClaimPlan, Decide) {
    const auto open = BackgroundAdmission::open();
    const ClaimOwner a = op("a");
    const ClaimOwner b = op("b");
    // A person's screen claim is granted beside an operation's process or page, even though those
    // resources conflict. In the other direction the operation is refused with interactiveScreen
    // instead of waiting.
    const ClaimOwner shot = user(UserFeature::screenshot);
    const ClaimOwner rec = user(UserFeature::screenRecording);
    // A refusal beats a wait wherever it is found: text write first meets an input claim it could
    // wait for, then a clipboard copy that makes it busy. An escalating operation skips its own
    // claims and also a queued claim for a page it holds. That queued claim cannot proceed until
    // the page is released, so waiting for it would block both sides. A queued claim for a
    // different page does hold the escalation back.
    const std::vector<Case> cases{
        // Admission
        {"closed admission refuses computer work even when nothing is held", {kPageA}, a, {}, {},
         BackgroundAdmission::closed(Reason::unsettled), false, "admissionClosed 1"},
        {"closed admission before the escalation guard", {kClip}, a, {}, {},
         BackgroundAdmission::closed(Reason::stopping), true, "admissionClosed 2"},
        {"a user owner ignores admission", {kScreen}, shot, {}, {}, BackgroundAdmission::closed(Reason::hostNotHeld),
         false, "grant"},
        // Escalation guard
        {"escalation by a user", {kInput}, shot, {}, {}, open, true, "outOfOrder input"},
        {"escalation of more than global input", {kInput, kClip}, a, {}, {}, open, true, "outOfOrder input"},
        {"escalation of nothing", {}, a, {}, {}, open, true, "outOfOrder input"},
        {"another escalation queued ahead", {kInput}, a, {}, {{b, {kInput}, true}}, open, true, "busy input"},
        {"own queued escalation does not count", {kInput}, a, {}, {{a, {kInput}, true}}, open, true, "grant"},
        {"a queued plain claim is no escalation ahead", {kInput}, a, {}, {{b, {kInput}, false}}, open, true,
         "wait input"},
        // Empty
        {"empty claim is granted", {}, a, {{b, {kScreen}, false}}, {}, open, false, "grant"},
        // Held scan
        {"reentrant page", {kPageA}, a, {{a, {kPageA}, false}}, {}, open, false, "reentrant page a"},
        {"escalation skips own claims", {kInput}, a, {{a, {kPageA}, false}}, {}, open, true, "grant"},
        {"two operations on one page", {kPageA}, b, {{a, {kPageA}, false}}, {}, open, false, "wait page a"},
        {"two operations on two pages", {kPageB}, b, {{a, {kPageA}, false}}, {}, open, false, "grant"},
        {"operation against a person's screen", {kProc}, a, {{shot, {kScreen}, false}}, {}, open, false,
         "interactiveScreen"},
        {"operation against a person's clipboard", {kClip}, a, {{user(UserFeature::copySelection), {kClip}, false}},
         {}, open, false, "wait clipboard"},
        {"person's screen beside background work", {kScreen}, shot, {{a, {kProc, kPageA}, false}}, {}, open, false,
         "grant"},
        {"person's screen against global input", {kScreen}, shot, {{a, {kInput}, false}}, {}, open, false,
         "wait screen"},
        {"person's process claim against an operation's process", {kProc}, shot, {{a, {kProc}, false}}, {}, open,
         false, "wait process 42"},
        {"screenshot under a recording", {kScreen}, shot, {{rec, {kScreen}, false}}, {}, open, false, "busy screen"},
        {"recording over a screenshot", {kScreen}, rec, {{shot, {kScreen}, false}}, {}, open, false, "grant"},
        {"clipboard write waits for copy", {kClip}, user(UserFeature::clipboardWrite),
         {{user(UserFeature::copySelection), {kClip}, false}}, {}, open, false, "wait clipboard"},
        {"text write is refused by copy", {kClip}, user(UserFeature::textWrite),
         {{user(UserFeature::copySelection), {kClip}, false}}, {}, open, false, "busy clipboard"},
        {"a refusal later in the scan beats an earlier wait", {kScreen, kClip}, user(UserFeature::textWrite),
         {{a, {kInput}, false}, {user(UserFeature::copySelection), {kClip}, false}}, {}, open, false,
         "busy clipboard"},
        {"the first resource that waits is reported", {kInput, kPageA}, b,
         {{a, {kPageA}, false}, {op("c"), {kInput}, false}}, {}, open, false, "wait input"},
        // Order check
        {"clipboard after a page", {kClip}, a, {{a, {kPageA}, false}}, {}, open, false, "outOfOrder clipboard"},
        {"page after the clipboard", {kPageA}, a, {{a, {kClip}, false}}, {}, open, false, "grant"},
        {"two pages share a rank", {kPageA}, a, {{a, {kPageB}, false}}, {}, open, false, "grant"},
        {"the order check outranks a wait", {kClip}, a,
         {{a, {kPageA}, false}, {user(UserFeature::copySelection), {kClip}, false}}, {}, open, false,
         "outOfOrder clipboard"},
        {"escalation skips the order check", {kInput}, a, {{a, {kPageA}, false}}, {}, open, true, "grant"},
        // Queue scan
        {"operation queued ahead on the page", {kPageA}, b, {}, {{a, {kPageA}, false}}, open, false, "wait page a"},
        {"a person's feature is not held back by queued work", {kScreen}, shot, {}, {{a, {kInput}, false}}, open,
         false, "grant"},
        {"own queued claim is skipped", {kPageA}, a, {}, {{a, {kPageA}, false}}, open, false, "grant"},
        {"queued coexisting feature is skipped", {kScreen}, rec, {}, {{shot, {kScreen}, false}}, open, false, "grant"},
        {"queued conflicting feature", {kScreen}, shot, {}, {{rec, {kScreen}, false}}, open, false, "wait screen"},
        {"queued claim waiting for the escalator's own page", {kInput}, a, {{a, {kPageA}, false}},
         {{b, {kPageA}, false}}, open, true, "grant"},
        {"queued claim of something else blocks the escalation", {kInput}, a, {{a, {kPageA}, false}},
         {{b, {kPageB}, false}}, open, true, "wait input"},
    };
    for (const Case& c : cases) {
        // Nothing is carried over between rows; held and queued claims are passed in whole each
        // time.
        const ClaimDecision d =
            ResourceClaimPlan::decide(c.resources, c.owner, c.held, c.queued, c.admission, c.escalation);
        // Comparing the text checks the kind of decision and the resource it names in one step,
        // and a failure prints both readably.
        EXPECT_EQ(show(d), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qel
