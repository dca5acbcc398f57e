#pragma once
// Why the driver could not carry out a request: the failure member of a response, and inside the driver
// the value its operations throw. Codes noRoute to fullScreen share their names with the refusal
// reasons of the computer wire.

#include <optional>
#include <string>

#include "Coding/DriverCoding.h"

namespace qel {

enum class DriverRefusalCode {
    noRoute,                // no permitted route carries the primitive, or its accessibility call failed
    pointerToolkit,         // the toolkit reads the real pointer position
    opaqueSurface,          // the window has no usable accessibility subtree
    textUnavailable,        // text cannot be written through accessibility
    keyUnavailable,         // the key chord names an unknown key or modifier, or is empty
    menuUnavailable,        // the menu path cannot be followed or pressed
    secureInput,            // secure event input blocks synthetic keys
    dragAndDrop,            // a drag session window appeared
    hover,                  // never sent by the driver
    minimized,              // never sent by the driver
    offSpace,               // never sent by the driver
    fullScreen,             // never sent by the driver
    userTyping,             // the user typed within the guard window
    capabilityUnavailable,  // a capability the action needs is off, or a capture failed
    staleElement,           // the element token is not from the window's latest snapshot
    targetGone,             // the target window cannot be found any more
    cancelled,              // the action did not run to its end
    badRequest,             // never sent by the driver
    internalError,          // any other error; the message holds its description
};

}  // namespace qel

template <>
struct qel::RawValues<qel::DriverRefusalCode> {
    using enum qel::DriverRefusalCode;
    static constexpr std::string_view name = "DriverRefusalCode";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverRefusalCode>>({
        {noRoute, "noRoute"},
        {pointerToolkit, "pointerToolkit"},
        {opaqueSurface, "opaqueSurface"},
        {textUnavailable, "textUnavailable"},
        {keyUnavailable, "keyUnavailable"},
        {menuUnavailable, "menuUnavailable"},
        {secureInput, "secureInput"},
        {dragAndDrop, "dragAndDrop"},
        {hover, "hover"},
        {minimized, "minimized"},
        {offSpace, "offSpace"},
        {fullScreen, "fullScreen"},
        {userTyping, "userTyping"},
        {capabilityUnavailable, "capabilityUnavailable"},
        {staleElement, "staleElement"},
        {targetGone, "targetGone"},
        {cancelled, "cancelled"},
        {badRequest, "badRequest"},
        {internalError, "internalError"},
    });
};

namespace qel {

// Thrown as it is by the driver's operations; only its three fields travel.
struct DriverFailure {
    DriverRefusalCode code = DriverRefusalCode::internalError;
    std::optional<std::string> message;  // English, for logs
    bool mayHaveDispatched = false;      // input may already have reached the target

    DriverFailure() = default;  // the decoder's starting value
    DriverFailure(DriverRefusalCode code, std::optional<std::string> message, bool mayHaveDispatched)
        : code(code), message(std::move(message)), mayHaveDispatched(mayHaveDispatched) {}

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverFailure::code>("code"), member<&DriverFailure::message>("message"),
                     member<&DriverFailure::mayHaveDispatched>("mayHaveDispatched"));
    }
};

}  // namespace qel
