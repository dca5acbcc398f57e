#pragma once
// Everything that happens while the host runs one act, folded into the act's result: whether input may
// have reached the target, what the act achieved, and whether the caller may send it again. A plain
// value; the host reports outcomes, the stop, the postcondition verdict, delivery, disturbances and
// downloads as they happen, and takes the result at the end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/ComputerErrors.h"
#include "Computer/Wire/Conditions.h"
#include "Computer/Wire/RefusalReasons.h"
#include "Computer/Wire/Steps.h"

namespace qel {

class ActionResultFold {
public:
    enum class StepOutcome {
        notDispatched,  // the step's input did not reach the target
        dispatched,     // it reached the target
        verified,       // it reached the target and its effect was confirmed
    };

    struct Postcondition {
        // Checked after the steps and did not hold.
        struct NotHeld {
            ComputerConditionWire condition;
            friend bool operator==(const NotHeld&, const NotHeld&) = default;
        };
        // Checking it failed.
        struct Failed {
            ComputerErrorWire error;
            friend bool operator==(const Failed&, const Failed&) = default;
        };
        struct Absent {
            friend bool operator==(const Absent&, const Absent&) = default;
        };
        struct Held {
            friend bool operator==(const Held&, const Held&) = default;
        };

        std::variant<NotHeld, Failed, Absent, Held> value{Absent{}};

        static Postcondition notHeld(ComputerConditionWire condition) { return {NotHeld{std::move(condition)}}; }
        static Postcondition failed(ComputerErrorWire error) { return {Failed{std::move(error)}}; }
        static Postcondition absent() { return {Absent{}}; }
        static Postcondition held() { return {Held{}}; }
        friend bool operator==(const Postcondition&, const Postcondition&) = default;
    };

    struct Stop {
        ComputerErrorWire error;
        bool mayHaveDispatched = false;
        friend bool operator==(const Stop&, const Stop&) = default;
    };

    ActionResultFold(std::string actionId, std::vector<ComputerStepWire> steps);

    const std::string& actionId() const { return actionId_; }
    const std::vector<ComputerStepWire>& steps() const { return steps_; }
    const std::vector<StepOutcome>& outcomes() const { return outcomes_; }
    const std::optional<Stop>& stop() const { return stop_; }
    const Postcondition& postcondition() const { return postcondition_; }
    const std::vector<ComputerEvidenceWire>& evidence() const { return evidence_; }
    const std::optional<std::string>& invalidated() const { return invalidated_; }
    const std::optional<ComputerDelivery>& delivery() const { return delivery_; }
    const std::optional<ActionResultWire::Route>& route() const { return route_; }
    const std::vector<ComputerDisturbanceWire>& disturbances() const { return disturbances_; }
    const std::vector<ComputerDownloadWire>& downloads() const { return downloads_; }

    // The last value set counts.
    void setPostcondition(Postcondition postcondition) { postcondition_ = std::move(postcondition); }
    void setInvalidated(std::optional<std::string> invalidated) { invalidated_ = std::move(invalidated); }
    void setRoute(std::optional<ActionResultWire::Route> route) { route_ = route; }

    // The index of the step to run next.
    std::int64_t nextStep() const { return static_cast<std::int64_t>(outcomes_.size()); }
    bool isStopped() const { return stop_.has_value(); }
    bool isFinished() const { return isStopped() || outcomes_.size() == steps_.size(); }
    // Some step reached the target, or the act stopped while input may have reached it.
    bool anyDispatched() const;

    // The outcome of step nextStep() and its evidence; ignored as a whole once stopped or finished.
    void complete(StepOutcome outcome, std::vector<ComputerEvidenceWire> evidence = {});
    // Foreground, once recorded, is never replaced.
    void delivered(ComputerDelivery delivery);
    // Kept up to 5; the rest dropped.
    void downloaded(std::vector<ComputerDownloadWire> downloads);
    // Kept up to 8; the rest dropped.
    void disturbed(std::vector<ComputerDisturbanceWire> disturbances);
    // The first stop wins. The flag is kept only while some step still lacks an outcome.
    void stop(ComputerErrorWire error, bool mayHaveDispatched);

    // The act's result; reads the fold without changing it.
    ActionResultWire result() const;

    // The result of an act refused before any step was sent.
    static ActionResultWire refused(std::string actionId, std::vector<ComputerStepWire> steps, ComputerErrorCode code,
                                    std::string_view message, std::optional<ComputerRefusalReason> reason);

private:
    std::string actionId_;
    std::vector<ComputerStepWire> steps_;
    std::vector<StepOutcome> outcomes_;
    std::optional<Stop> stop_;
    Postcondition postcondition_;
    std::vector<ComputerEvidenceWire> evidence_;
    std::optional<std::string> invalidated_;
    std::optional<ComputerDelivery> delivery_;
    std::optional<ActionResultWire::Route> route_;
    std::vector<ComputerDisturbanceWire> disturbances_;
    std::vector<ComputerDownloadWire> downloads_;
};

}  // namespace qel
