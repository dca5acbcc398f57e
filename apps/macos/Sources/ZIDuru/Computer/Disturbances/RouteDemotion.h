#pragma once
// A delivery route that misbehaved is demoted: first for the run it misbehaved in, then, if it
// misbehaves again, for every run.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qel {

struct RouteDemotion {
    struct EveryRun {
        friend bool operator==(const EveryRun&, const EveryRun&) = default;
    };
    std::variant<std::string, EveryRun> value;  // the run id it is limited to, or every run

    static RouteDemotion run(std::string runId) { return {std::move(runId)}; }
    static RouteDemotion everyRun() { return {EveryRun{}}; }
    bool isEveryRun() const { return std::holds_alternative<EveryRun>(value); }

    // The demotion after one more misbehaviour: for this run the first time, for every run after that.
    static RouteDemotion after(const std::optional<RouteDemotion>& previous, std::string runId);
    // A run demotion applies to exactly its own run id (compared byte for byte).
    bool appliesTo(std::string_view runId) const;

    friend bool operator==(const RouteDemotion&, const RouteDemotion&) = default;
};

}  // namespace qel
