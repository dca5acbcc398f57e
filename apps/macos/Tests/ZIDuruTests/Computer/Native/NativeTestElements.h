/*
 * Builds snapshot elements for tests in one chained expression, which snapshot then gathers into a
 * result with a fixed target. Each setter changes the element held by El and returns the same El,
 * so calls can follow one another in whatever order the test likes.
 */
#pragma once
// Small builders of snapshot elements for the native engine's tests.

#include <optional>
#include <string>
#include <vector>

#include "Protocol/DriverResults.h"

namespace qel::native_test {

struct El {
    DriverElement e;
    El(std::int64_t index, std::optional<std::int64_t> parent, std::string role) {
        e.index = index;
        e.parentIndex = parent;
        e.role = std::move(role);
    }
    El& subrole(std::string s) { e.subrole = std::move(s); return *this; }
    El& label(std::string s) { e.label = std::move(s); return *this; }
    El& value(std::string s) { e.value = std::move(s); return *this; }
    El& actions(std::vector<std::string> a) { e.actions = std::move(a); return *this; }
    El& settable(std::vector<std::string> a) { e.settableAttributes = std::move(a); return *this; }
    El& frame(double x, double y, double w, double h) { e.frame = DriverRect{x, y, w, h}; return *this; }
    El& enabled(bool b) { e.enabled = b; return *this; }
    El& focused(bool b) { e.focused = b; return *this; }
    // Implicit, so a chain of setters can stand where a DriverElement is expected; it returns a
    // copy, which outlives a temporary El.
    operator DriverElement() const { return e; }
};

inline DriverSnapshotResult snapshot(std::string id, std::vector<DriverElement> elements) {
    DriverSnapshotResult s;
    s.snapshotId = std::move(id);
    s.target = DriverTarget{501, 82};
    s.elements = std::move(elements);
    return s;
}

}  // namespace qel::native_test
