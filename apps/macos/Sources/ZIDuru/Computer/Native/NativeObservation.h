#pragma once
// One observation of a native target: the part of a driver snapshot under a chosen root that a model
// can read or operate (at most 300 elements), its refs, its wire elements with secret values masked, and
// the resolution of the locators later steps send back.
//
//   ref (shown to the model):  <observation id>.e<index>     "obs-3.e12"
//   token (sent to the driver): <snapshot id>.e<index>        "w82s3.e12"
//
// A ref whose rest is not a decimal index that fits 64 bits is stale, as any ref of another observation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Native/NativeCapture.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/Locators.h"
#include "Computer/Wire/Observations.h"
#include "Protocol/DriverResults.h"

namespace qel {

struct NativeObservation {
    static constexpr std::size_t maxElements = 300;
    static constexpr std::string_view secretMask = "\u2022\u2022\u2022\u2022";
    static const std::set<std::string, std::less<>>& textInputRoles();
    static const std::set<std::string, std::less<>>& secretRoles();

    struct Root {
        struct Window {
            friend bool operator==(const Window&, const Window&) = default;
        };
        struct Element {
            std::string role;
            std::optional<geometry::Rect> frame;  // absent: any frame
            friend bool operator==(const Element& a, const Element& b);
        };
        std::variant<Window, Element> value;
        static Root window() { return {Window{}}; }
        static Root element(std::string role, std::optional<geometry::Rect> frame) {
            return {Element{std::move(role), frame}};
        }
        friend bool operator==(const Root&, const Root&) = default;
    };

    struct LookupFailure {
        enum class Kind { ambiguous, stale, notFound };
        Kind kind = Kind::notFound;
        std::int64_t count = 0;  // ambiguous: how many match
        ComputerErrorCode code() const;
        std::string message() const;
        friend bool operator==(const LookupFailure&, const LookupFailure&) = default;
    };

    using Resolution = std::variant<DriverElement, LookupFailure>;

    std::string id;
    std::string snapshotId;
    std::vector<DriverElement> elements;

    NativeObservation() = default;
    NativeObservation(std::string id, const DriverSnapshotResult& snapshot, const Root& root);

    std::string ref(const DriverElement& element) const;
    std::string token(const DriverElement& element) const;
    static std::string token(std::string_view snapshotId, const DriverElement& element);
    static bool isSecret(const DriverElement& element);
    static bool isTextInput(const DriverElement& element);

    std::vector<ObservationElementWire> wireElements(const NativeCapture* capture) const;
    Resolution resolve(const ComputerLocatorWire& locator) const;
    std::optional<DriverElement> parent(const DriverElement& element) const;

    static std::optional<DriverElement> counterpart(const DriverElement& element, const DriverSnapshotResult& newer);
    // Equal, or equal once trailing line breaks are removed from both; an absent value never matches.
    static bool valueMatches(const std::optional<std::string>& value, std::string_view expected);
    static std::vector<std::string> texts(const std::vector<DriverElement>& elements);

    friend bool operator==(const NativeObservation&, const NativeObservation&) = default;
};

// The centre of a driver rectangle.
DriverPoint center(const DriverRect& rect);

}  // namespace qel
