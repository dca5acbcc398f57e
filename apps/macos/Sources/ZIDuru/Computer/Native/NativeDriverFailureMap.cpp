/*
 * Translates a driver failure into an error code, an optional refusal reason and a flag for input
 * that may have gone out, with one mapping for requests that act and another for requests that
 * read. It also tells a caller whether trying another route makes sense, and works out how long to
 * hold back while the person is typing. Nothing here keeps state between calls.
 */
#include "Computer/Native/NativeDriverFailureMap.h"

namespace qel {

namespace NativeDriverFailureMap {

namespace {

using C = DriverRefusalCode;
using E = ComputerErrorCode;
using R = ComputerRefusalReason;

// Codes noRoute to fullScreen name a refusal reason of the same name.
std::optional<R> sameNamedReason(C code) {
    switch (code) {
    case C::noRoute: return R::noRoute;
    case C::pointerToolkit: return R::pointerToolkit;
    case C::opaqueSurface: return R::opaqueSurface;
    case C::textUnavailable: return R::textUnavailable;
    case C::keyUnavailable: return R::keyUnavailable;
    case C::menuUnavailable: return R::menuUnavailable;
    case C::secureInput: return R::secureInput;
    case C::dragAndDrop: return R::dragAndDrop;
    case C::hover: return R::hover;
    case C::minimized: return R::minimized;
    case C::offSpace: return R::offSpace;
    case C::fullScreen: return R::fullScreen;
    // A code that gets a reason of its own must be added above; otherwise perform falls through to
    // its own switch and may report the general noRoute.
    default: return std::nullopt;
    }
}

// A call abandoned before anything was sent is reported as busy. This is the same condition isBusy
// tests, so the two must change together.
E cancelledCode(const DriverFailure& failure) { return failure.mayHaveDispatched ? E::cancelled : E::busy; }

}  // namespace

Mapped perform(const DriverFailure& failure) {
    const bool dispatched = failure.mayHaveDispatched;
    // Runs first, so the switch below only sees codes without a reason of the same name.
    if (const auto reason = sameNamedReason(failure.code)) return {E::noBackgroundRoute, reason, dispatched};
    switch (failure.code) {
    case C::userTyping: return {E::inputInUse, std::nullopt, dispatched};
    case C::staleElement: return {E::staleObservation, std::nullopt, dispatched};
    case C::targetGone: return {E::targetChanged, std::nullopt, dispatched};
    case C::cancelled: return {cancelledCode(failure), std::nullopt, dispatched};
    // The wire still gets a reason here, the general one, although the driver gave none.
    default: return {E::noBackgroundRoute, R::noRoute, dispatched};  // capabilityUnavailable, badRequest, internalError
    }
}

Mapped read(const DriverFailure& failure) {
    switch (failure.code) {
    // A window state that hides the target makes a read unavailable, where perform reports the
    // same state as a missing background route.
    case C::minimized: return {E::targetUnavailable, R::minimized, false};
    case C::offSpace: return {E::targetUnavailable, R::offSpace, false};
    case C::fullScreen: return {E::targetUnavailable, R::fullScreen, false};
    case C::capabilityUnavailable: return {E::unsupported, std::nullopt, false};
    case C::staleElement: return {E::staleObservation, std::nullopt, false};
    case C::targetGone: return {E::targetChanged, std::nullopt, false};
    // The driver's flag still chooses between cancelled and busy, although the flag handed on is
    // false.
    case C::cancelled: return {cancelledCode(failure), std::nullopt, false};
    default: return {E::engineFailed, std::nullopt, false};
    }
}

bool degrades(const DriverFailure& failure) {
    // Once input may have gone out, a second route could carry out the same action twice.
    if (failure.mayHaveDispatched) return false;
    switch (failure.code) {
    case C::noRoute:
    case C::pointerToolkit:
    case C::opaqueSurface:
    case C::textUnavailable:
    case C::keyUnavailable:
    case C::menuUnavailable:
    case C::hover:
    case C::capabilityUnavailable: return true;
    // Secure input, drag and drop, the window states and a typing person end the ladder even when
    // nothing was sent.
    default: return false;
    }
}

bool isBusy(const DriverFailure& failure) { return failure.code == C::cancelled && !failure.mayHaveDispatched; }

}  // namespace NativeDriverFailureMap

namespace NativeTypingGuard {

std::optional<Duration> wait(std::optional<MonotonicInstant> lastInput, MonotonicInstant now) {
    if (!lastInput) return std::nullopt;
    const MonotonicInstant quietUntil = *lastInput + quiet;
    // With the last input at 1000 ms and now at 1100 ms, 200 ms remain. At exactly 1300 ms the
    // wait is over.
    if (now < quietUntil) return std::chrono::duration_cast<Duration>(quietUntil - now);
    return std::nullopt;
}

std::string message(bool committed) {
    if (committed) {
        return "The person started using the keyboard or pointer during this step, so Qel sent no more of it and "
               "opened no key scope; what it sent before may have acted.";
    }
    return "The person is using the keyboard or pointer right now, so Qel sent nothing and did not open a key scope.";
}

}  // namespace NativeTypingGuard

}  // namespace qel
