#pragma once
// A browser step's locator resolved against the elements of the latest observation. A ref names the
// first element with that ref (case-sensitive, never ambiguous). A semantic locator compares normalised
// texts: split at white space, joined with one space, lower-cased; its name, label, placeholder and text
// must all equal the element's name, which must not be empty. Texts compare by canonical equivalence.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/Locators.h"
#include "Computer/Wire/Observations.h"

namespace qel {

struct LocatorResolution {
    struct Found {
        std::string ref;
        friend bool operator==(const Found&, const Found&) = default;
    };
    struct Ambiguous {
        std::int64_t count = 0;
        friend bool operator==(const Ambiguous&, const Ambiguous&) = default;
    };
    struct NotFound {
        friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    std::variant<Found, Ambiguous, NotFound> value;

    static LocatorResolution resolve(const ComputerLocatorWire& locator, const std::vector<ObservationElementWire>& elements);
    // The wire error that stands for this resolution; none when found.
    std::optional<ComputerErrorWire> failure() const;
    // Split at white space, joined with one space, lower-cased, in canonical composition.
    static std::string normalised(std::string_view text);

    friend bool operator==(const LocatorResolution&, const LocatorResolution&) = default;
};

}  // namespace qel
