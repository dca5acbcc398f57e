/*
 * Turns one request frame into one response frame by visiting the variant the request holds.
 * respond() calls work(), which picks a branch by request kind and hands the payload to the
 * engine; a refusal travels back up as a thrown DriverFailure until respond() puts it in a frame
 * with the same id. targetPid() stands apart from that path: it needs only the request, not the
 * engine. No state is kept here between calls.
 */
#include "Server/RequestRouter.h"

#include <exception>

#include "Engine/PerformHandler.h"
#include "Probe/ToolkitProbe.h"

namespace qel::driver::RequestRouter {

namespace {

// Guards the read of `payload.target` in targetPid(). A new request kind counts as having a target
// unless it is excluded here, and fails to compile there if its payload has no such member.
template <class Case>
constexpr bool hasTarget = !std::is_same_v<Case, DriverRequest::Hello> && !std::is_same_v<Case, DriverRequest::Cancel>;

DriverProbeResult probe(DriverEngine& engine, const DriverProbeRequest& request) {
    const auto target = requireTarget(request.target);
    auto resolved = WindowResolver::resolve(engine.env, target.pid, target.windowId);
    // Thrown before anything is classified, since both the toolkit and the placement are worked
    // out from this one resolved window.
    if (!resolved) throw DriverFailure(DriverRefusalCode::targetGone, std::nullopt, false);
    const auto classification = ToolkitProbe::classify(engine.env, target.pid, resolved->window);
    DriverProbeResult result;
    result.toolkit = classification.toolkit;
    result.placement = WindowResolver::placement(engine.env, target.pid, target.windowId, resolved->window);
    result.webAccessibility = classification.webArea;
    result.routes = engine.suggestedRoutes(classification.toolkit);
    return result;
}

DriverResult work(const DriverRequestFrame& frame, DriverEngine& engine, DispatchGate* gate) {
    // The return type is spelled out because std::visit needs the same one from every alternative.
    return std::visit(
        [&](const auto& request) -> DriverResult {
            using Case = std::decay_t<decltype(request)>;
            const auto& payload = request.payload;
            if constexpr (std::is_same_v<Case, DriverRequest::Hello>) {
                return DriverResult::hello(engine.hello());
            } else if constexpr (std::is_same_v<Case, DriverRequest::Probe>) {
                return DriverResult::probe(probe(engine, payload));
            } else if constexpr (std::is_same_v<Case, DriverRequest::Prepare>) {
                return DriverResult::prepare(engine.prepare(payload, gate));
            } else if constexpr (std::is_same_v<Case, DriverRequest::Release>) {
                const auto target = requireTarget(payload.target);
                engine.keepAlive->release(target.windowId);
                return DriverResult::release(DriverAck{true});
            } else if constexpr (std::is_same_v<Case, DriverRequest::Snapshot>) {
                return DriverResult::snapshot(engine.snapshot(payload));
            } else if constexpr (std::is_same_v<Case, DriverRequest::Perform>) {
                auto outcome = PerformHandler::perform({payload, engine, gate});
                // The handler can hand its failure back as a value; throwing it sends it down the
                // same path as the other refusals.
                if (auto* failure = std::get_if<DriverFailure>(&outcome)) throw *failure;
                DriverPerformResult result;
                result.receipt = std::get<DriverReceipt>(outcome);
                return DriverResult::perform(result);
            } else if constexpr (std::is_same_v<Case, DriverRequest::Capture>) {
                return DriverResult::capture(engine.capture(payload));
            } else {
                // Cancel does no work here. Any kind not named above would also land in this
                // branch and be acknowledged.
                return DriverResult::cancel(DriverAck{true});
            }
        },
        frame.request.value);
}

}  // namespace

// An empty result does not say why: Hello and a target that fails its check both give none.
std::optional<std::int32_t> targetPid(const DriverRequest& request) {
    return std::visit(
        [](const auto& r) -> std::optional<std::int32_t> {
            using Case = std::decay_t<decltype(r)>;
            if constexpr (hasTarget<Case>) {
                auto checked = checkedTarget(r.payload.target);
                if (!checked) return std::nullopt;  // answered badRequest beside the reading, with no lane
                return checked->pid;
            } else {
                return std::nullopt;
            }
        },
        request.value);
}

DriverResponseFrame respond(const DriverRequestFrame& frame, DriverEngine& engine, DispatchGate* gate) {
    try {
        return DriverResponseFrame(frame.id, work(frame, engine, gate));
    } catch (const DriverFailure& failure) {
        // Caught ahead of the general handlers so the refusal keeps its own code: a probe of a
        // vanished window answers targetGone, not internalError.
        return DriverResponseFrame(frame.id, failure);
    } catch (const std::exception& error) {
        return DriverResponseFrame(frame.id, DriverFailure(DriverRefusalCode::internalError, error.what(), false));
    } catch (...) {
        return DriverResponseFrame(frame.id, DriverFailure(DriverRefusalCode::internalError, "unknown error", false));
    }
}

}  // namespace qel::driver::RequestRouter
