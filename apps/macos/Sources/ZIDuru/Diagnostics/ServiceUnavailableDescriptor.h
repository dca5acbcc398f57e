#pragma once
// What the shell tells the web user interface, and connections it cannot serve, while the local agent
// service is unavailable: a snake_case code, one English sentence, a WebSocket close code and a close
// reason. Failure texts from outside pass through the scrubber's inline summary first. The close reason
// is "<code>: <summary>" cut to what a WebSocket close frame can carry (123 bytes, whole characters).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Service/ServiceEndpoint.h"

namespace qel {

struct ServiceUnavailable {
    struct InvalidEndpoint {
        ServiceEndpointError error;
        friend bool operator==(const InvalidEndpoint&, const InvalidEndpoint&) = default;
    };
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct DevelopmentServiceNotRunning {
        friend bool operator==(const DevelopmentServiceNotRunning&, const DevelopmentServiceNotRunning&) = default;
    };
    struct Starting {
        friend bool operator==(const Starting&, const Starting&) = default;
    };
    struct StoppedTooOften {
        friend bool operator==(const StoppedTooOften&, const StoppedTooOften&) = default;
    };
    struct Stopped {
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    std::variant<InvalidEndpoint, Failed, DevelopmentServiceNotRunning, Starting, StoppedTooOften, Stopped> value;
    friend bool operator==(const ServiceUnavailable&, const ServiceUnavailable&) = default;
};

struct ServiceUnavailableDescriptor {
    static constexpr std::int64_t maxInlineSummaryUTF8Bytes = 170;

    std::string errorCode;
    std::string summary;
    std::uint16_t wsCloseCode = 1011;
    std::string wsCloseReason;

    ServiceUnavailableDescriptor(std::string errorCode, std::string summary, std::uint16_t wsCloseCode);

    static ServiceUnavailableDescriptor describe(const ServiceUnavailable& state, const std::optional<std::string>& lastFailure,
                                                 const DiagnosticsScrubber::EnvironmentAnchors& anchors);
    static std::string endpointErrorCode(const ServiceEndpointError& error);

    friend bool operator==(const ServiceUnavailableDescriptor&, const ServiceUnavailableDescriptor&) = default;
};

}  // namespace qel
