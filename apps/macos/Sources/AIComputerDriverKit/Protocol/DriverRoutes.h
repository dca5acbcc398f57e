#pragma once
// The nine ways the driver delivers input to a window, and its receipt for one performed primitive.
//
// Accessibility routes (axAction, axText, axScroll) and the menu route act through the accessibility
// interface; event routes (pointer, scroll, keys, text, drag) post synthetic events to the window's
// process. pointer, keys and text open a key scope: the window becomes its app's key window for the
// input and key focus is handed back afterwards.

#include <cstdint>
#include <optional>

#include "Coding/DriverCoding.h"

namespace qel {

enum class DriverRoute { axAction, axText, axMenu, axScroll, pointer, scroll, keys, text, drag };

}  // namespace qel

template <>
struct qel::RawValues<qel::DriverRoute> {
    using enum qel::DriverRoute;
    static constexpr std::string_view name = "DriverRoute";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::DriverRoute>>({
        {axAction, "axAction"},
        {axText, "axText"},
        {axMenu, "axMenu"},
        {axScroll, "axScroll"},
        {pointer, "pointer"},
        {scroll, "scroll"},
        {keys, "keys"},
        {text, "text"},
        {drag, "drag"},
    });
};

namespace qel {

// What the key scope of a key-scope route did. The driver writes either all false with
// userWindowRestored absent (the window already had key focus) or used and confirmed both true.
struct DriverKeyScopeReport {
    bool used = false;       // the driver made the window its app's key window for the input
    bool confirmed = false;  // the window was confirmed as key window before the input
    bool returned = false;   // key focus went back to the window that had it (true when none was known)
    std::optional<bool> userWindowRestored;  // absent when no earlier key window was known

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverKeyScopeReport::used>("used"), member<&DriverKeyScopeReport::confirmed>("confirmed"),
                     member<&DriverKeyScopeReport::returned>("returned"),
                     member<&DriverKeyScopeReport::userWindowRestored>("userWindowRestored"));
    }
};

// The frontmost app around an action. The driver sets targetRaised exactly when the pid after is the
// target's and the pid before is absent or another; decoding does not cross-check.
struct DriverFrontmostCheck {
    std::optional<std::int64_t> frontmostPidBefore;  // absent when it could not be read
    std::optional<std::int64_t> frontmostPidAfter;
    bool targetRaised = false;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverFrontmostCheck::frontmostPidBefore>("frontmostPidBefore"),
                     member<&DriverFrontmostCheck::frontmostPidAfter>("frontmostPidAfter"),
                     member<&DriverFrontmostCheck::targetRaised>("targetRaised"));
    }
};

// The account of one performed primitive; the driver writes one only for input it dispatched.
struct DriverReceipt {
    DriverRoute route = DriverRoute::axAction;
    bool dispatched = false;
    std::optional<DriverKeyScopeReport> keyScope;  // present for the routes that open a key scope
    std::optional<DriverFrontmostCheck> frontmost;
    std::optional<double> elapsedMilliseconds;  // from just before the action to after the frontmost check

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace DriverCoding;
        return table(member<&DriverReceipt::route>("route"), member<&DriverReceipt::dispatched>("dispatched"),
                     member<&DriverReceipt::keyScope>("keyScope"), member<&DriverReceipt::frontmost>("frontmost"),
                     member<&DriverReceipt::elapsedMilliseconds>("elapsedMilliseconds"));
    }
};

}  // namespace qel
