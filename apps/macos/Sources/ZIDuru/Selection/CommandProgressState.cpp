/*
 * Holds what the progress surface shows and answers each event with a value for the shell to act
 * on. A page state goes through phase, which validates it, and then show, which stores it; press
 * checks an action against the stored phase, changes or clears it and returns the event to send.
 * The recording part is a separate small state machine: showRecording claims the place,
 * progressArrives notes or resolves the conflict, and releaseRecording tells whether waiting
 * progress can now be drawn.
 */
#include "Selection/CommandProgressState.h"

#include "platform/text/Characters.h"

namespace qel {
namespace {

// Text of nothing but whitespace counts as missing, so callers need a single test for both.
std::optional<std::string> trimmedOrNone(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string trimmed = text::trimmingWhitespaceAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Joins the lambdas into one visitor, so std::visit picks by state type and a state without a
// lambda fails to compile.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

// Commands, messages, summaries and notes are stored trimmed. Writing, Done and Copied have no
// page state here and cannot come out of this conversion.
std::optional<CommandProgressState::Phase> CommandProgressState::phase(const CommandProgressShowParams::State& state) {
    using S = CommandProgressShowParams::State;
    return std::visit(
        Overload{
            [](const S::Working& w) -> std::optional<Phase> {
                auto command = trimmedOrNone(w.command);
                if (!command) return std::nullopt;
                return Working{std::move(*command), trimmedOrNone(w.summary)};
            },
            [](const S::Choose& c) -> std::optional<Phase> {
                auto command = trimmedOrNone(c.command);
                if (!command) return std::nullopt;
                return Choose{std::move(*command), c.options, c.output};
            },
            [](const S::Compose& c) -> std::optional<Phase> {
                auto command = trimmedOrNone(c.command);
                if (!command) return std::nullopt;
                return Compose{std::move(*command), c.attach};
            },
            [](const S::Notice& n) -> std::optional<Phase> {
                auto message = trimmedOrNone(n.message);
                if (!message) return std::nullopt;
                return Notice{std::move(*message)};
            },
            [](const S::Answer& a) -> std::optional<Phase> {
                auto command = trimmedOrNone(a.command);
                if (!command) return std::nullopt;
                // A version beyond the existing ones is being produced.
                const bool growing = a.review && a.review->pending && a.review->count < a.review->version;
                // With count 2, version 3 and pending set, the third version is growing and may
                // still be blank; with version 2 the blank answer is refused.
                if (!growing && text::trimmingWhitespaceAndNewlines(a.answer).empty()) return std::nullopt;
                // Once there is a review, the state's own streaming flag is ignored.
                const bool streaming = a.review ? growing : a.streaming.value_or(false);
                // The answer keeps its surrounding whitespace; trimming served the emptiness test
                // alone.
                return Answer{std::move(*command), a.answer, trimmedOrNone(a.note), a.review, streaming};
            },
        },
        state.value);
}

// None means the phase has no time limit and stays until something else replaces or hides it.
std::optional<time::Duration> CommandProgressState::lifetime(const Phase& phase) {
    if (std::holds_alternative<Notice>(phase)) return noticeDuration;
    if (std::holds_alternative<Done>(phase) || std::holds_alternative<Copied>(phase)) return doneDuration;
    return std::nullopt;
}

CommandProgressActionEvent CommandProgressState::closing(const std::string& target) {
    CommandProgressActionEvent event;
    event.target = target;
    event.action = Action::close;
    return event;
}

// Replaces whatever is shown, whatever its target; letsShellShow is the check to make beforehand
// where that matters.
void CommandProgressState::show(std::string target, Phase phase) { shown = Shown{std::move(target), std::move(phase)}; }

// A hide meant for an earlier target leaves the present one in place and answers false.
bool CommandProgressState::hide(const std::string& target) {
    if (!shown || shown->target != target) return false;
    shown.reset();
    return true;
}

// None means the action does not fit the current phase or lacks its payload; the state is then
// unchanged. Otherwise the event carries the target copied at the start, which stays valid when
// the surface is hidden at the end.
std::optional<CommandProgressActionEvent> CommandProgressState::press(
    Action action, std::optional<CommandArguments> arguments, std::optional<CommandProgressActionEvent::Compose> compose,
    std::optional<CommandProgressActionEvent::Adjust> adjust, std::optional<std::int64_t> version) {
    if (!shown) return std::nullopt;
    CommandProgressActionEvent event;
    event.target = shown->target;
    event.action = action;
    Phase& current = shown->phase;
    const auto* answerPhase = std::get_if<Answer>(&current);
    const Review* review = answerPhase && answerPhase->review ? &*answerPhase->review : nullptr;
    const bool streamingWithoutReview = answerPhase && !review && answerPhase->streaming;
    // A further version may be asked for while none is pending and fewer than maxVersions exist:
    // 19 passes, 20 does not.
    const bool reviewIdle = review && !review->pending && review->count < maxVersions;
    bool hides = false;

    switch (action) {
        case Action::cancel:
            // An answer under review cannot be cancelled here; stop and close serve that case.
            if (!holds<Working>() && !holds<Choose>() && !holds<Compose>() && !streamingWithoutReview) return std::nullopt;
            hides = true;
            break;
        case Action::open:
            if (holds<Compose>()) {
                // Compose must hand over its content to open; for a notice or an answer the
                // payload is not looked at.
                if (!compose) return std::nullopt;
                event.compose = std::move(compose);
            } else if (!holds<Notice>() && !answerPhase) {
                return std::nullopt;
            }
            hides = true;
            break;
        case Action::change: {
            const auto* working = std::get_if<Working>(&current);
            if (!working || !working->summary) return std::nullopt;
            break;
        }
        case Action::run:
            if (const auto* c = std::get_if<Compose>(&current); c && compose) {
                event.compose = std::move(compose);
                // The new phase is built in full, command copied, before the assignment destroys
                // the Compose that c points into. The Choose branch relies on the same order.
                current = Working{c->command, std::nullopt};
            } else if (const auto* ch = std::get_if<Choose>(&current); ch && arguments) {
                event.arguments = std::move(arguments);
                current = Working{ch->command, std::nullopt};
            } else {
                return std::nullopt;
            }
            break;
        case Action::edit:
        case Action::pick:
            if (!holds<Choose>() || !arguments) return std::nullopt;
            event.arguments = std::move(arguments);
            // Both send the arguments, but edit leaves the surface while pick keeps the choice
            // open.
            hides = action == Action::edit;
            break;
        case Action::regenerate:
            if (!reviewIdle) return std::nullopt;
            break;
        case Action::adjust:
            if (!reviewIdle || !adjust) return std::nullopt;
            event.adjust = std::move(adjust);
            break;
        case Action::version: {
            if (!review || !version) return std::nullopt;
            // A pending version counts as reachable. With count 3, pending and version 4 shown, 1
            // to 3 are accepted, while 4 (already shown) and 5 are refused. The shown version
            // changes when a new phase is shown, not here.
            const std::int64_t highest = review->count + (review->pending ? 1 : 0);
            if (*version == review->version || *version < 1 || *version > highest) return std::nullopt;
            event.version = version;
            break;
        }
        case Action::stop:
            // Stopping changes nothing locally; the phase stays until show or hide is called.
            if (!(review && review->pending) && !streamingWithoutReview) return std::nullopt;
            break;
        case Action::close:
            if (!review) return std::nullopt;
            hides = true;
            break;
    }
    // Comes last because current, answerPhase and review point into shown.
    if (hides) shown.reset();
    return event;
}

// True when the recording surface has the place afterwards, false when progress takes it. A first
// call, or one while yielding, starts afresh.
bool CommandProgressState::showRecording(bool holding) {
    const auto* held = recording ? std::get_if<Holding>(&*recording) : nullptr;
    if (!held) {
        recording = holding ? Recording{Holding{false}} : Recording{Yielding{}};
        return true;
    }
    // Holding again keeps the arrived flag, so progress that came in meanwhile is not forgotten.
    if (holding) return true;
    if (!held->arrived) {
        recording = Recording{Yielding{}};
        return true;
    }
    // Progress that waited is drawn now if it is still shown; if it was hidden in the meantime,
    // the recording stays and yields.
    if (shown) {
        recording.reset();
        return false;
    }
    recording = Recording{Yielding{}};
    return true;
}

// True when progress arrived during the hold and is still shown, so the shell has something to
// draw. The recording ends in either case.
bool CommandProgressState::releaseRecording() {
    const auto* held = recording ? std::get_if<Holding>(&*recording) : nullptr;
    const bool answer = held && held->arrived && shown.has_value();
    recording.reset();
    return answer;
}

// Settles who has the place without touching shown: a yielding recording is dropped at once, a
// holding one remembers the arrival for showRecording and releaseRecording.
CommandProgressState::ProgressArrival CommandProgressState::progressArrives() {
    if (!recording) return ProgressArrival::draws;
    if (std::holds_alternative<Yielding>(*recording)) {
        recording.reset();
        return ProgressArrival::replacesRecording;
    }
    recording = Recording{Holding{true}};
    return ProgressArrival::waits;
}

bool CommandProgressState::letsShellShow(const std::string& target) const { return !shown || shown->target == target; }

// Working and a streaming answer without a review, but not Choose or Compose, although press
// accepts cancel there too.
bool CommandProgressState::cancelsWithEscape() const {
    if (holds<Working>()) return true;
    const Answer* a = answer();
    return a && !a->review && a->streaming;
}

bool CommandProgressState::isReviewing() const {
    const Answer* a = answer();
    return a && a->review;
}

std::optional<std::string> CommandProgressState::answerShown() const {
    const Answer* a = answer();
    return a ? std::optional<std::string>(a->answer) : std::nullopt;
}

bool CommandProgressState::answerStreams() const {
    const Answer* a = answer();
    return a && a->streaming;
}

// Not streaming is not enough: with count 2, version 1 and pending set, an older version is on
// view while another is produced, so the answer is not settled.
bool CommandProgressState::answerSettled() const {
    const Answer* a = answer();
    return a && !a->streaming && (!a->review || !a->review->pending);
}

std::optional<CommandProgressState::Review> CommandProgressState::reviewShown() const {
    const Answer* a = answer();
    return a ? a->review : std::nullopt;
}

bool CommandProgressState::givesWayToPress() const {
    return holds<Notice>() || holds<Answer>() || holds<Done>() || holds<Copied>();
}

// The event owed when the surface is left: close for a review, cancel for a plain answer still
// streaming, none otherwise. The state is not changed, so clearing shown remains with the caller.
std::optional<CommandProgressActionEvent> CommandProgressState::leaving() const {
    const Answer* a = answer();
    if (!a) return std::nullopt;
    if (a->review) return closing(shown->target);
    if (!a->streaming) return std::nullopt;
    CommandProgressActionEvent event;
    event.target = shown->target;
    event.action = Action::cancel;
    return event;
}

}  // namespace qel
