/*
 * Gathers what happens while an act runs and derives one ActionResultWire from it. Outcomes are
 * appended in step order, so the length of outcomes_ is both the number of completed steps and the
 * index of the step under way. Once the act is stopped or has an outcome for every step, further
 * outcomes are ignored, while delivery, downloads, disturbances and the postcondition can still be
 * recorded. The verdict is worked out from this state only in result(), and a refusal goes through
 * the same path with no outcomes.
 */
#include "Computer/Wire/ActionResultFold.h"

#include <algorithm>

#include "platform/text/Text.h"

namespace qel {

namespace {

using Outcome = ActionResultFold::StepOutcome;
using Dispatch = ActionResultWire::Dispatch;
using Effect = ActionResultWire::Effect;
using Retry = ActionResultWire::Retry;

constexpr std::size_t kMaxDownloads = static_cast<std::size_t>(ComputerWireLimits::maxDownloads);
constexpr std::size_t kMaxDisturbances = static_cast<std::size_t>(ComputerWireLimits::maxDisturbances);
constexpr std::size_t kMaxUnmetDetail = 400;
constexpr std::int64_t kMaxUnmetSummary = 500;

bool reached(Outcome outcome) { return outcome != Outcome::notDispatched; }

// The cap covers everything held so far, not one call: with 6 of 8 held and 4 more offered, the
// first 2 are taken.
template <class T>
void appendUpTo(std::vector<T>& held, std::vector<T> more, std::size_t max) {
    for (auto& item : more) {
        if (held.size() >= max) break;
        held.push_back(std::move(item));
    }
}

// The condition's kind (its wire discriminator) and the text it waited for, if any.
std::pair<std::string_view, std::optional<std::string>> describe(const ComputerConditionWire& condition) {
    return std::visit(
        [](const auto& c) -> std::pair<std::string_view, std::optional<std::string>> {
            using C = std::decay_t<decltype(c)>;
            // Dereferenced unchecked, so every alternative of the condition variant must declare a
            // text literal under "kind".
            const std::string_view kind = *json::textTagOf<C>("kind");
            if constexpr (std::is_same_v<C, ComputerConditionWire::ValueEquals> ||
                          std::is_same_v<C, ComputerConditionWire::TextAppears>) {
                return {kind, c.text};
            } else if constexpr (std::is_same_v<C, ComputerConditionWire::MenuItemAvailable>) {
                // A menu path reads as one text, such as "File > Export > PDF".
                std::string joined;
                for (std::size_t i = 0; i < c.path.size(); ++i) {
                    if (i > 0) joined += " > ";
                    joined += c.path[i];
                }
                return {kind, joined};
            } else if constexpr (std::is_same_v<C, ComputerConditionWire::UrlMatches>) {
                return {kind, c.pattern};
            } else if constexpr (std::is_same_v<C, ComputerConditionWire::NewText>) {
                return {kind, c.pattern};
            } else {
                return {kind, std::nullopt};
            }
        },
        condition.value);
}

// "Postcondition not met after the steps: textAppears “Done”."
ComputerEvidenceWire unmet(const ComputerConditionWire& condition) {
    auto [kind, detail] = describe(condition);
    std::string summary = "Postcondition not met after the steps: ";
    summary += kind;
    if (detail) {
        // A detail of 401 scalars becomes its first 399 plus the ellipsis, 400 in all. With the 39
        // scalars of the opening text, the quotes and the full stop, that leaves room under 500
        // for the kind, so the final clip does not cut off the closing quote.
        if (text::scalarCount(*detail) > kMaxUnmetDetail) {
            *detail = wireClipped(*detail, kMaxUnmetDetail - 1) + "\xE2\x80\xA6";  // …
        }
        summary += " \xE2\x80\x9C" + *detail + "\xE2\x80\x9D";  // “detail”
    }
    summary += ".";
    return ComputerEvidenceWire(ComputerEvidenceWire::Kind::text, wireClipped(summary, kMaxUnmetSummary));
}

}  // namespace

ActionResultFold::ActionResultFold(std::string actionId, std::vector<ComputerStepWire> steps)
    : actionId_(std::move(actionId)), steps_(std::move(steps)) {}

// The flag on the stop speaks for the step under way, which has no outcome of its own yet.
bool ActionResultFold::anyDispatched() const {
    if (std::any_of(outcomes_.begin(), outcomes_.end(), reached)) return true;
    return stop_ && stop_->mayHaveDispatched;
}

// Refusing late outcomes keeps outcomes_ no longer than steps_, which result() relies on when it
// indexes both together, and keeps the stop index where it was. Evidence is not capped here but in
// result().
void ActionResultFold::complete(StepOutcome outcome, std::vector<ComputerEvidenceWire> evidence) {
    if (isFinished()) return;
    outcomes_.push_back(outcome);
    for (auto& item : evidence) evidence_.push_back(std::move(item));
}

// Background is the only value that gives way: background, foreground, background ends as
// foreground.
void ActionResultFold::delivered(ComputerDelivery delivery) {
    if (!delivery_ || *delivery_ == ComputerDelivery::background) delivery_ = delivery;
}

void ActionResultFold::downloaded(std::vector<ComputerDownloadWire> downloads) {
    // Only downloads the result keeps count against the cap; one its builder cannot mend is dropped here.
    for (const auto& d : downloads) {
        if (downloads_.size() >= kMaxDownloads) break;
        if (auto kept = ComputerDownloadWire::make(d.name, d.path, d.bytes, d.mime)) downloads_.push_back(std::move(*kept));
    }
}

void ActionResultFold::disturbed(std::vector<ComputerDisturbanceWire> disturbances) {
    appendUpTo(disturbances_, std::move(disturbances), kMaxDisturbances);
}

// When every step has its outcome, those outcomes already tell what reached the target, so the
// flag is dropped. The error is still kept and still makes the act count as stopped.
void ActionResultFold::stop(ComputerErrorWire error, bool mayHaveDispatched) {
    if (stop_) return;
    const bool stepsLeft = outcomes_.size() < steps_.size();
    stop_ = Stop{std::move(error), stepsLeft && mayHaveDispatched};
}

ActionResultWire ActionResultFold::result() const {
    const std::size_t n = outcomes_.size();
    const bool stopped = stop_.has_value();
    const bool stoppedWithMay = stopped && stop_->mayHaveDispatched;
    // Step n: the one under way when the act stopped.
    const bool stepUnderWay = n < steps_.size();
    const bool underWayReads = stepUnderWay && steps_[n].effect() == ComputerEffect::read;
    const bool underWayBusiness = stepUnderWay && isBusiness(steps_[n].effect());
    // A read under way leaves the effect certain, since it is not counted as changing the target,
    // although the dispatch below still reports that input may have gone out.
    const bool uncertain = stoppedWithMay && stepUnderWay && !underWayReads;

    bool anyEffective = false;
    bool allEffectiveVerified = true;
    bool effectiveBusiness = false;
    for (std::size_t i = 0; i < n; ++i) {
        const ComputerEffect effect = steps_[i].effect();
        // Reads and steps that did not reach the target say nothing about effect or retry.
        if (effect == ComputerEffect::read || !reached(outcomes_[i])) continue;
        anyEffective = true;
        allEffectiveVerified = allEffectiveVerified && outcomes_[i] == Outcome::verified;
        effectiveBusiness = effectiveBusiness || isBusiness(effect);
    }

    const bool someReached = std::any_of(outcomes_.begin(), outcomes_.end(), reached);
    // The stop flag outranks settled outcomes: step 0 dispatched and a stop during step 1 gives
    // dispatched with the flag, settled without it. Reads that reached the target count here too.
    Dispatch dispatch = Dispatch::notDispatched;
    if (stoppedWithMay) dispatch = Dispatch::dispatched;
    else if (someReached) dispatch = Dispatch::settled;

    const auto* notHeld = std::get_if<Postcondition::NotHeld>(&postcondition_.value);
    const auto* failed = std::get_if<Postcondition::Failed>(&postcondition_.value);
    const bool held = std::holds_alternative<Postcondition::Held>(postcondition_.value);

    Effect effect = Effect::none;
    Retry retry = Retry::safe;
    // Without an effective step, a held postcondition alone can make the effect verified, and one
    // that did not hold or could not be checked leaves it at none. Retry stays safe unless a
    // non-reading step may have gone out.
    if (!anyEffective) {
        if (!stopped) {
            effect = held ? Effect::verified : Effect::none;
        } else if (uncertain) {
            effect = Effect::unknown;
            retry = underWayBusiness ? Retry::never : Retry::afterReview;
        }
    } else {
        // Once a non-reading step reached the target, the act is never safe to send again.
        retry = effectiveBusiness || (uncertain && underWayBusiness) ? Retry::never : Retry::afterReview;
        // A stop outranks the postcondition. Two verified clicks followed by a stop before the
        // third step give partial, or unknown if the third, also a click, may have gone out.
        if (stopped) {
            effect = uncertain ? Effect::unknown : Effect::partial;
        } else if (notHeld) {
            effect = Effect::partial;
        } else if (failed) {
            effect = Effect::unknown;
        } else if (held) {
            effect = Effect::verified;
        } else {
            // With no postcondition the steps speak for themselves, and one merely dispatched step
            // is enough to make the whole effect unknown.
            effect = allEffectiveVerified ? Effect::verified : Effect::unknown;
        }
    }

    const auto count = static_cast<std::int64_t>(n);
    std::optional<std::int64_t> stoppedAt;
    // Left out when the stop came after the last outcome, because then no step was interrupted.
    if (stopped && stepUnderWay) stoppedAt = std::min<std::int64_t>(count, ComputerWireLimits::maxSteps - 1);

    std::optional<ComputerErrorWire> error;
    if (stopped) error = stop_->error;
    else if (failed) error = failed->error;

    std::vector<ComputerEvidenceWire> evidence;
    // Placed first so that the evidence cap cannot push it out: with 20 items reported, it and the
    // first 19 are kept.
    if (notHeld) evidence.push_back(unmet(notHeld->condition));
    for (const auto& item : evidence_) {
        if (evidence.size() >= static_cast<std::size_t>(ComputerWireLimits::maxEvidence)) break;
        evidence.push_back(item);
    }

    return ActionResultWire(actionId_, dispatch, effect, std::min<std::int64_t>(count, ComputerWireLimits::maxSteps),
                            stoppedAt, error, std::move(evidence), retry, invalidated_, delivery_, route_,
                            disturbances_, downloads_);
}

// Stopping a fresh fold with the flag off yields not dispatched, no effect and safe to retry, with
// stoppedAt 0 if there are steps and absent if there are none.
ActionResultWire ActionResultFold::refused(std::string actionId, std::vector<ComputerStepWire> steps,
                                           ComputerErrorCode code, std::string_view message,
                                           std::optional<ComputerRefusalReason> reason) {
    ActionResultFold fold(std::move(actionId), std::move(steps));
    fold.stop(ComputerErrorWire(code, message, reason), false);
    return fold.result();
}

}  // namespace qel
