/*
 * Performs one primitive on a target and turns the outcome into a receipt or a failure value. The
 * request is validated, the frontmost process noted, and the primitive handed to the accessibility
 * helpers here or to the event functions; afterwards the frontmost process is read again to see
 * whether the target came forward. Each route is checked against the host's list before it acts.
 * Actions and menu presses, which may hang, run on a thread that can be left behind at the
 * deadline, while the other accessibility writes run on the calling thread.
 */
#include "Engine/PerformHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "AX/AXActions.h"
#include "platform/numeric/Numeric.h"

namespace qel::driver {

namespace {

// Tokens come from earlier snapshots. One the store no longer knows is refused before anything is
// sent, and the caller needs a new snapshot to go on.
AXElement element(const PerformContext& context, const std::string& token) {
    auto found = context.engine.store.element(token);
    if (!found) {
        throw DriverFailure(DriverRefusalCode::staleElement, "element " + token + " is stale or unknown", false);
    }
    return *found;
}

DriverReceipt receipt(DriverRoute route) {
    DriverReceipt out;
    out.route = route;
    out.dispatched = true;
    return out;
}

// Rethrows to recover the type, since an exception_ptr cannot be inspected directly. Must be
// called with a non-null pointer.
std::string describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The request's own deadline in whole milliseconds (halves away from zero); badRequest when not finite.
std::int64_t ownDeadline(const PerformContext& context) {
    const auto deadline = numeric::roundedInt64(context.request.deadlineMilliseconds);
    if (!deadline) {
        throw DriverFailure(DriverRefusalCode::badRequest, "deadlineMilliseconds must be a finite number", false);
    }
    return *deadline;
}

// An accessibility action or write passes the gate with the request's own deadline as its wait: the
// action is given that long (beyond the read deadline) before the server gives up on the application.
void requireAccessibilityDispatch(const PerformContext& context) {
    // Clamped to 0 and the executors' maximum, so a deadline of -5 asks the gate for no extra wait
    // and a huge one for no more than the maximum.
    requireDispatch(context.env(), std::chrono::milliseconds(std::clamp<std::int64_t>(
                                       ownDeadline(context), 0, TargetExecutors::maxDeadlineMilliseconds)));
}

// Runs an accessibility call that may hang on its own thread, bounded by the request's deadline. The call
// may run on after its request was answered and the engine is gone: it holds its own copy of the
// platform (whose owner keeps the desktop alive) and nothing of the engine.
DriverReceipt abandonable(const PerformContext& context, std::int32_t pid, DriverRoute route,
                          const char* abandonedMessage, std::function<void()> call) {
    const auto deadline = ownDeadline(context);
    // Passed on this thread before the call is handed over, so a request that was already answered
    // starts nothing.
    requireAccessibilityDispatch(context);
    // Exceptions are caught on the worker and returned as values, so that this thread can throw
    // them again. An empty result means success.
    std::function<std::optional<DriverFailure>()> body = [call = std::move(call)]() -> std::optional<DriverFailure> {
        try {
            call();
            return std::nullopt;
        } catch (const DriverFailure& failure) {
            return failure;
        } catch (...) {
            // An unexpected error may have struck after the application acted, so the failure says
            // that input may have gone out.
            return DriverFailure(DriverRefusalCode::internalError, describe(std::current_exception()), true);
        }
    };
    auto outcome = context.engine.executors.runAbandonable<std::optional<DriverFailure>>(pid, deadline, body);
    if (!outcome.started) {
        throw DriverFailure(DriverRefusalCode::internalError, "no thread could start for the accessibility call",
                            false);
    }
    // Past the deadline the call is still running and may yet take effect, hence the true.
    if (!outcome.completed) throw DriverFailure(DriverRefusalCode::cancelled, abandonedMessage, true);
    // Two optionals are nested here: the outer one says that the call finished, the inner one
    // holds its failure. The first star reaches the inner optional, the second the DriverFailure.
    if (*outcome.completed) throw **outcome.completed;
    return receipt(route);
}

DriverReceipt dispatch(const PerformContext& context, const CheckedTarget& target) {
    auto& engine = context.engine;
    auto& ax = engine.platform.accessibility;
    const auto env = context.env();
    const auto& request = context.request;
    // The branch is picked at compile time for each alternative of the primitive. The last else
    // takes whatever type is not named above it, so a new alternative would end up in drag()
    // unless it gets its own branch.
    return std::visit(
        [&](const auto& primitive) -> DriverReceipt {
            using P = std::decay_t<decltype(primitive)>;
            if constexpr (std::is_same_v<P, DriverPrimitive::AxAction>) {
                PerformHandler::requireRoute(request, DriverRoute::axAction);
                AXElement e = element(context, primitive.element);
                const auto kind = primitive.action;
                // The lambda owns copies of the platform, the element and the kind, because it may
                // outlive this frame. Capturing ax or context by reference would leave it with
                // dangling references.
                return abandonable(context, target.pid, DriverRoute::axAction,
                                   "AX action exceeded the deadline and is still running",
                                   [platform = engine.platform, e, kind] {
                                       AXActions::perform(platform.accessibility, e, kind);
                                   });
            } else if constexpr (std::is_same_v<P, DriverPrimitive::AxSetValue>) {
                PerformHandler::requireRoute(request, DriverRoute::axText);
                const AXElement e = element(context, primitive.element);
                // Placed after the route and token checks, so a refusal by either leaves the gate
                // untouched; the write then runs directly on this thread.
                requireAccessibilityDispatch(context);
                AXActions::setValue(ax, e, primitive.value);
                return receipt(DriverRoute::axText);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::AxInsertText>) {
                PerformHandler::requireRoute(request, DriverRoute::axText);
                const AXElement e = element(context, primitive.element);
                requireAccessibilityDispatch(context);
                AXTextWriter::insert(ax, e, primitive.text, primitive.replaceRange);
                return receipt(DriverRoute::axText);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::AxFocus>) {
                PerformHandler::requireRoute(request, DriverRoute::axAction);
                const AXElement e = element(context, primitive.element);
                requireAccessibilityDispatch(context);
                AXActions::focus(ax, e);
                return receipt(DriverRoute::axAction);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::AxMenu>) {
                PerformHandler::requireRoute(request, DriverRoute::axMenu);
                // The press needs only the application element, but resolving also proves that the
                // target window still exists.
                auto resolved = WindowResolver::resolve(env, target.pid, target.windowId);
                if (!resolved) targetGone();
                const AXElement app = resolved->app;
                auto path = primitive.path;
                return abandonable(context, target.pid, DriverRoute::axMenu, "menu press exceeded the deadline",
                                   [platform = engine.platform, app, path] {
                                       AXMenuResolver::press(platform.accessibility, app, path);
                                   });
            } else if constexpr (std::is_same_v<P, DriverPrimitive::AxScroll>) {
                PerformHandler::requireRoute(request, DriverRoute::axScroll);
                AXElement e;
                if (primitive.element) {
                    e = element(context, *primitive.element);
                } else {
                    auto resolved = WindowResolver::resolve(env, target.pid, target.windowId);
                    if (!resolved) targetGone();
                    // Without a token the window itself is scrolled. This may be the application
                    // element when no accessibility window matched the id.
                    e = resolved->window;
                }
                requireAccessibilityDispatch(context);
                AXScroll::scroll(ax, e, primitive.kind);
                return receipt(DriverRoute::axScroll);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::Pointer>) {
                // The event functions check route and capabilities themselves and pass the gate
                // through the env they take from the context.
                return PerformEvents::pointer(context, primitive);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::Scroll>) {
                return PerformEvents::scroll(context, primitive);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::Keys>) {
                return PerformEvents::keys(context, primitive);
            } else if constexpr (std::is_same_v<P, DriverPrimitive::Text>) {
                return PerformEvents::text(context, primitive);
            } else {
                return PerformEvents::drag(context, primitive);
            }
        },
        request.primitive.value);
}

DriverFrontmostCheck frontmostCheck(const PerformContext& context, std::int32_t pid,
                                    std::optional<std::int32_t> before) {
    const auto after = WindowServerQueries::frontProcessPID(context.env());
    DriverFrontmostCheck check;
    if (before) check.frontmostPidBefore = *before;
    if (after) check.frontmostPidAfter = *after;
    // Raised means in front now and not known to be in front before. For pid 42, going from 10 to
    // 42 gives true and from 42 to 42 false; an unknown pid before and 42 after also gives true.
    check.targetRaised = after && *after == pid && (!before || *before != pid);
    return check;
}

}  // namespace

// An empty list permits nothing. Call this before any side effect, since the failure states that
// no input was sent.
void PerformHandler::requireRoute(const DriverPerformRequest& request, DriverRoute route) {
    for (auto allowed : request.routeAllow) {
        if (rawValue(allowed) == rawValue(route)) return;
    }
    throw DriverFailure(DriverRefusalCode::noRoute, "route " + std::string(rawValue(route)) + " not permitted by host",
                        false);
}

std::variant<DriverReceipt, DriverFailure> PerformHandler::perform(const PerformContext& context) {
    auto& process = context.engine.platform.process;
    // Taken first, so the elapsed time covers the checks and both frontmost reads as well as the
    // primitive.
    const double start = process.wallSeconds();
    std::optional<CheckedTarget> target = checkedTarget(context.request.target);
    if (!target) return targetOutsideRanges();
    // Tested here for every primitive, because the event routes do not read the deadline
    // themselves and would let NaN or infinity pass.
    if (!std::isfinite(context.request.deadlineMilliseconds)) {
        return DriverFailure(DriverRefusalCode::badRequest, "deadlineMilliseconds must be a finite number", false);
    }
    // Must be read before the dispatch, or a target raised by the primitive would look as if it
    // had been in front all along.
    const auto before = WindowServerQueries::frontProcessPID(context.env());
    DriverReceipt result;
    try {
        result = dispatch(context, *target);
    } catch (const DriverFailure& failure) {
        // Expected refusals become return values and keep the dispatched flag set where they
        // arose. They carry no frontmost check or elapsed time.
        return failure;
    } catch (...) {
        // Whether input went out before an unexpected error stopped the perform; unknown without a gate.
        return DriverFailure(DriverRefusalCode::internalError, describe(std::current_exception()),
                             !context.gate || context.gate->dispatched());
    }
    result.frontmost = frontmostCheck(context, target->pid, before);
    // The clock counts seconds: a difference of 0.25 is reported as 250.
    result.elapsedMilliseconds = (process.wallSeconds() - start) * 1000.0;
    return result;
}

}  // namespace qel::driver
