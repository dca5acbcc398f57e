/*
 * Checks how each state of the agent service becomes an error code, a readable summary and a
 * WebSocket close code with its reason. The first test walks a table of states through describe,
 * including failure text that has to be tidied or scrubbed before display. The second looks at
 * length limits, both through describe and by building descriptors directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "Diagnostics/ServiceUnavailableDescriptor.h"

namespace qel {
namespace {

using S = ServiceUnavailable;
using D = ServiceUnavailableDescriptor;

TEST(ServiceUnavailableDescriptor, DescribesEveryState) {
    // Declaring /home/ann as a home folder is what turns "cannot read /home/ann/x" into "cannot
    // read ~/x" in the table.
    const DiagnosticsScrubber::EnvironmentAnchors anchors({"/home/ann"}, {}, {}, {});
    struct Case {
        const char* name;
        S state;
        // Failure text kept apart from the state. In the row that sets it, "exit 3" takes the
        // place of the stock sentence about repeated stops.
        std::optional<std::string> lastFailure;
        std::string code;
        std::string summary;
        std::uint16_t close;
    };
    // Whitespace in a failure message is folded to single spaces, so "port\n  in\tuse" reads "port
    // in use"; a message of nothing but whitespace falls back to the stock sentence. A starting
    // service closes with 1013, which tells clients to try again later, and a stopped one with
    // 1001, going away.
    const Case cases[] = {
        {"token file", {S::InvalidEndpoint{ServiceEndpointError::malformed("auth/token")}}, std::nullopt,
         "service_not_running", "Service endpoint unusable (malformed_token).", 1011},
        {"endpoint file", {S::InvalidEndpoint{ServiceEndpointError::malformed("endpoint.json")}}, std::nullopt,
         "service_not_running", "Service endpoint unusable (malformed_endpoint).", 1011},
        {"stale", {S::InvalidEndpoint{ServiceEndpointError::of(ServiceEndpointError::Case::stale)}}, std::nullopt,
         "service_not_running", "Service endpoint unusable (stale_pid).", 1011},
        {"failed blank", {S::Failed{" \n\t "}}, std::nullopt, "service_start_failed", "The agent service failed to start.", 1011},
        {"failed multi-line", {S::Failed{"port\n  in\tuse"}}, std::nullopt, "service_start_failed", "port in use", 1011},
        {"failed names the home", {S::Failed{"cannot read /home/ann/x"}}, std::nullopt, "service_start_failed",
         "cannot read ~/x", 1011},
        {"development", {S::DevelopmentServiceNotRunning{}}, std::nullopt, "service_not_running",
         "Development service is not running (run pnpm dev).", 1011},
        {"starting", {S::Starting{}}, std::nullopt, "service_starting", "The agent service is starting.", 1013},
        {"stopped too often", {S::StoppedTooOften{}}, std::nullopt, "service_stopped_too_often",
         "The agent service stopped repeatedly and paused automatic restarts.", 1011},
        {"stopped too often with failure", {S::StoppedTooOften{}}, std::string("exit 3"), "service_stopped_too_often",
         "exit 3", 1011},
        {"stopped", {S::Stopped{}}, std::nullopt, "service_not_running", "The agent service is stopped.", 1001},
    };
    for (const auto& c : cases) {
        const auto d = D::describe(c.state, c.lastFailure, anchors);
        EXPECT_EQ(d.errorCode, c.code) << c.name;
        EXPECT_EQ(d.summary, c.summary) << c.name;
        EXPECT_EQ(d.wsCloseCode, c.close) << c.name;
        // The plain join holds because these reasons are short: the longest, for repeated stops,
        // is 27 + 67 = 94 bytes, below the point where a reason is cut.
        EXPECT_EQ(d.wsCloseReason, c.code + ": " + c.summary) << c.name;
    }
}

// A WebSocket control frame carries at most 125 bytes of payload, and the close code takes two of
// them, which leaves 123 for the reason.
TEST(ServiceUnavailableDescriptor, CloseReasonFitsAWebSocketCloseFrame) {
    const DiagnosticsScrubber::EnvironmentAnchors anchors;
    const auto longFailure = D::describe({S::Failed{std::string(400, 'w')}}, std::nullopt, anchors);
    EXPECT_LE(longFailure.summary.size(), 170u);
    EXPECT_LE(longFailure.wsCloseReason.size(), 123u);
    // The code and ": " take 27 bytes and the letters 95, making 122. The two-byte character would
    // end at 124, so the cut falls before it and the reason stays valid UTF-8.
    const D direct("service_stopped_too_often", std::string(95, 'a') + "\xC3\xA9" + std::string(50, 'b'), 1011);
    EXPECT_EQ(direct.wsCloseReason.size(), 27u + 95u) << "cut before the character that would pass 123 bytes";
    EXPECT_EQ(D("service_starting", "The agent service is starting.", 1013).wsCloseReason,
              "service_starting: The agent service is starting.");
}

}  // namespace
}  // namespace qel
