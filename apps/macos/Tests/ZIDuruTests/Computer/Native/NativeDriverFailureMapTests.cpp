/*
 * Checks how a driver refusal becomes an error for the caller, and how long to hold back while the
 * person is typing. One table gives the expected result of each refusal code for performing and
 * for reading, and whether it degrades. The same rows are then run again with the flag that input
 * may have been dispatched, which changes the expected results by rule instead of by a second
 * table. The typing guard tests are independent of that table.
 */
#include "Computer/Native/NativeDriverFailureMap.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using C = DriverRefusalCode;
using E = ComputerErrorCode;
using Refusal = ComputerRefusalReason;
using Mapped = NativeDriverFailureMap::Mapped;

// Expected results for one refusal code. The variants for dispatched input are derived from these
// in the test, so they need no columns here.
struct Row {
    C code;
    Mapped perform;  // for mayHaveDispatched false
    Mapped read;
    bool degrades;   // for mayHaveDispatched false
};

// Performing and reading differ in what they tell the caller. Most refusals to perform become
// noBackgroundRoute with a reason, whereas reading reports engineFailed without one. The window
// states minimized, offSpace and fullScreen keep their reason when reading too, under
// targetUnavailable. Sharing noBackgroundRoute does not imply degrading: secureInput and
// dragAndDrop have that error and do not degrade.
const Row kRows[] = {
    {C::noRoute, {E::noBackgroundRoute, Refusal::noRoute, false}, {E::engineFailed, {}, false}, true},
    {C::pointerToolkit, {E::noBackgroundRoute, Refusal::pointerToolkit, false}, {E::engineFailed, {}, false}, true},
    {C::opaqueSurface, {E::noBackgroundRoute, Refusal::opaqueSurface, false}, {E::engineFailed, {}, false}, true},
    {C::textUnavailable, {E::noBackgroundRoute, Refusal::textUnavailable, false}, {E::engineFailed, {}, false}, true},
    {C::keyUnavailable, {E::noBackgroundRoute, Refusal::keyUnavailable, false}, {E::engineFailed, {}, false}, true},
    {C::menuUnavailable, {E::noBackgroundRoute, Refusal::menuUnavailable, false}, {E::engineFailed, {}, false}, true},
    {C::secureInput, {E::noBackgroundRoute, Refusal::secureInput, false}, {E::engineFailed, {}, false}, false},
    {C::dragAndDrop, {E::noBackgroundRoute, Refusal::dragAndDrop, false}, {E::engineFailed, {}, false}, false},
    {C::hover, {E::noBackgroundRoute, Refusal::hover, false}, {E::engineFailed, {}, false}, true},
    {C::minimized, {E::noBackgroundRoute, Refusal::minimized, false}, {E::targetUnavailable, Refusal::minimized, false}, false},
    {C::offSpace, {E::noBackgroundRoute, Refusal::offSpace, false}, {E::targetUnavailable, Refusal::offSpace, false}, false},
    {C::fullScreen, {E::noBackgroundRoute, Refusal::fullScreen, false}, {E::targetUnavailable, Refusal::fullScreen, false}, false},
    {C::userTyping, {E::inputInUse, {}, false}, {E::engineFailed, {}, false}, false},
    {C::capabilityUnavailable, {E::noBackgroundRoute, Refusal::noRoute, false}, {E::unsupported, {}, false}, true},
    {C::staleElement, {E::staleObservation, {}, false}, {E::staleObservation, {}, false}, false},
    {C::targetGone, {E::targetChanged, {}, false}, {E::targetChanged, {}, false}, false},
    {C::cancelled, {E::busy, {}, false}, {E::busy, {}, false}, false},
    {C::badRequest, {E::noBackgroundRoute, Refusal::noRoute, false}, {E::engineFailed, {}, false}, false},
    {C::internalError, {E::noBackgroundRoute, Refusal::noRoute, false}, {E::engineFailed, {}, false}, false},
};

TEST(NativeDriverFailureMap, EveryCodeMapsForPerformAndRead) {
    // A new refusal code stops the test here until it gets a row.
    ASSERT_EQ(std::size(kRows), allCases<C>().size());
    for (const Row& row : kRows) {
        // Nothing was dispatched, so the row's values apply unchanged.
        const DriverFailure quiet{row.code, "m", false};
        EXPECT_EQ(NativeDriverFailureMap::perform(quiet), row.perform) << rawValue(row.code);
        EXPECT_EQ(NativeDriverFailureMap::read(quiet), row.read) << rawValue(row.code);
        EXPECT_EQ(NativeDriverFailureMap::degrades(quiet), row.degrades) << rawValue(row.code);

        // Input that may have reached the target: perform keeps the flag, read drops it, nothing degrades.
        const DriverFailure dispatched{row.code, std::nullopt, true};
        Mapped expected = row.perform;
        expected.mayHaveDispatched = true;
        // A cancel is the one code whose error depends on the flag: busy when nothing was sent,
        // cancelled when something may have been.
        if (row.code == C::cancelled) expected.code = E::cancelled;
        EXPECT_EQ(NativeDriverFailureMap::perform(dispatched), expected) << rawValue(row.code);
        EXPECT_FALSE(NativeDriverFailureMap::read(dispatched).mayHaveDispatched) << rawValue(row.code);
        EXPECT_FALSE(NativeDriverFailureMap::degrades(dispatched)) << rawValue(row.code);
    }
    // Reading also tells the two cancels apart, although it drops the flag from its result.
    EXPECT_EQ(NativeDriverFailureMap::read({C::cancelled, std::nullopt, true}), (Mapped{E::cancelled, {}, false}));
}

TEST(NativeDriverFailureMap, BusyIsTheUndispatchedCancel) {
    EXPECT_TRUE(NativeDriverFailureMap::isBusy({C::cancelled, "busy", false}));
    // With the flag set, the same code is no longer busy, because the target may already have
    // received input.
    EXPECT_FALSE(NativeDriverFailureMap::isBusy({C::cancelled, "abandoned", true}));
    EXPECT_FALSE(NativeDriverFailureMap::isBusy({C::userTyping, std::nullopt, false}));
}

TEST(NativeTypingGuard, WaitsForTheRestOfTheQuietTime) {
    using namespace std::chrono_literals;
    const NativeTypingGuard::MonotonicInstant now{std::chrono::seconds(100)};
    // No earlier input means nothing to wait for.
    EXPECT_EQ(NativeTypingGuard::wait(std::nullopt, now), std::nullopt);
    // The quiet time is 300 ms: input 100 ms ago leaves 200 ms. At exactly 300 ms the wait is
    // over, and the answer is none instead of a zero duration.
    EXPECT_EQ(NativeTypingGuard::wait(now - 100ms, now), std::optional<NativeTypingGuard::Duration>(200ms));
    EXPECT_EQ(NativeTypingGuard::wait(now - 300ms, now), std::nullopt);
    EXPECT_EQ(NativeTypingGuard::wait(now - 5s, now), std::nullopt);
    // Input stamped after now (clocks read in another order) waits the whole quiet time from that input.
    EXPECT_EQ(NativeTypingGuard::wait(now + 100ms, now), std::optional<NativeTypingGuard::Duration>(400ms));
}

TEST(NativeTypingGuard, Messages) {
    // The argument tells whether this step had already sent something. The texts must differ,
    // since in the second case the caller cannot assume that nothing happened.
    EXPECT_EQ(NativeTypingGuard::message(false),
              "The person is using the keyboard or pointer right now, so Qel sent nothing and did not open a key "
              "scope.");
    EXPECT_EQ(NativeTypingGuard::message(true),
              "The person started using the keyboard or pointer during this step, so Qel sent no more of it and "
              "opened no key scope; what it sent before may have acted.");
}

}  // namespace
}  // namespace qel
