/*
 * Turns the service's unavailable state into a code, a sentence and a WebSocket close code.
 * describe() tests the variant's alternatives in turn, and the constructor derives the close
 * reason from the first two. Failure texts go through the scrubber; the other sentences are built
 * from fixed words and codes.
 */
#include "Diagnostics/ServiceUnavailableDescriptor.h"

#include "Diagnostics/Scrubber/Pipelines/Scrubber.h"
#include "Stream/UpstreamFrameFilter.h"

namespace qel {

// The reason reads the members, not the moved-from parameters, so errorCode and summary must stay
// declared before wsCloseReason. With "service_start_failed" the prefix takes 22 bytes, so of a
// 170-byte summary at most 101 fit the 123-byte reason.
ServiceUnavailableDescriptor::ServiceUnavailableDescriptor(std::string code, std::string text, std::uint16_t closeCode)
    : errorCode(std::move(code)), summary(std::move(text)), wsCloseCode(closeCode),
      wsCloseReason(WebSocketCloseCode::reason(errorCode + ": " + summary)) {}

std::string ServiceUnavailableDescriptor::endpointErrorCode(const ServiceEndpointError& error) {
    using C = ServiceEndpointError::Case;
    switch (error.kind) {
        case C::notRunning:
            return "not_running";
        case C::notLoopback:
            return "not_loopback";
        case C::unsupportedProtocol:
            return "unsupported_protocol";
        case C::tokenMismatch:
            return "token_mismatch";
        case C::stale:
            return "stale_pid";
        case C::malformed:
            return error.file == "auth/token" ? "malformed_token" : "malformed_endpoint";
    }
    // Reached when `kind` holds a value outside the cases above.
    return "malformed_endpoint";
}

ServiceUnavailableDescriptor ServiceUnavailableDescriptor::describe(const ServiceUnavailable& state,
                                                                    const std::optional<std::string>& lastFailure,
                                                                    const DiagnosticsScrubber::EnvironmentAnchors& anchors) {
    const auto inlineSummary = [&](const std::string& text) {
        return DiagnosticsScrubber::scrubInlineSummary(text, maxInlineSummaryUTF8Bytes, anchors);
    };
    using S = ServiceUnavailable;
    if (const auto* e = std::get_if<S::InvalidEndpoint>(&state.value)) {
        return {"service_not_running", "Service endpoint unusable (" + endpointErrorCode(e->error) + ").", 1011};
    }
    if (const auto* f = std::get_if<S::Failed>(&state.value)) {
        std::string text = inlineSummary(f->text);
        // Tested after scrubbing, so a text the scrubber leaves empty also gets the fixed
        // sentence.
        if (text.empty()) text = "The agent service failed to start.";
        return {"service_start_failed", std::move(text), 1011};
    }
    if (std::holds_alternative<S::DevelopmentServiceNotRunning>(state.value)) {
        return {"service_not_running", "Development service is not running (run pnpm dev).", 1011};
    }
    if (std::holds_alternative<S::Starting>(state.value)) {
        // 1013 asks the client to try again later, as a start is under way; 1011 reports an
        // internal error.
        return {"service_starting", "The agent service is starting.", 1013};
    }
    if (std::holds_alternative<S::StoppedTooOften>(state.value)) {
        std::string text = lastFailure ? inlineSummary(*lastFailure) : std::string();
        if (text.empty()) text = "The agent service stopped repeatedly and paused automatic restarts.";
        return {"service_stopped_too_often", std::move(text), 1011};
    }
    // What remains is Stopped, closed with 1001 (going away) rather than as an error.
    return {"service_not_running", "The agent service is stopped.", 1001};
}

}  // namespace qel
