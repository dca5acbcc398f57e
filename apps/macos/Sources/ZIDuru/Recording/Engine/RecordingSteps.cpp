/*
 * Turns raw input events, screen changes and narration lines into one time-ordered list of steps.
 * Events are sorted first and fed one by one to a builder, which gathers neighbouring text into a
 * burst and writes other events out at once. Changes and narration are appended afterwards, frame
 * times are clamped to the movie, and a final sort merges everything. Trimming to a range is a
 * separate pass over a finished list.
 */
#include "Recording/Engine/RecordingSteps.h"

#include <algorithm>

#include "platform/text/Characters.h"

namespace qel {

std::vector<RecordingNarrationLine> RecordingNarration::lines() const {
    if (outcome != Outcome::transcribed) return {};
    return transcribedLines;
}

// Compares through lines(), so lines left in a narration with another outcome do not make two
// values differ.
bool operator==(const RecordingNarration& a, const RecordingNarration& b) {
    return a.outcome == b.outcome && a.lines() == b.lines();
}

namespace RecordingSteps {

namespace {

struct TypingRun {
    double start = 0;
    double last = 0;
    std::string text;
};

// Holds at most one open burst and appends finished steps to the caller's vector, which must
// outlive it. Times must arrive in ascending order, and closeRun must follow the last event, or a
// burst still open is lost.
class StepBuilder {
public:
    explicit StepBuilder(std::vector<RecordingStep>& out) : out_(out) {}

    void closeRun() {
        // A burst that corrections have emptied leaves no step.
        if (run_ && !run_->text.empty()) {
            out_.push_back(RecordingStep{run_->start, run_->last, run_->last + 0.3, RecordingStep::Typing{run_->text}});
        }
        run_.reset();
    }

    // The gap counts from the latest text or correction, not from the start: text at 1, 2.5 and
    // 4.5 s is one step from 1 to 4.5, with its frame at 4.8.
    bool runJoins(double t) const { return run_ && t - run_->last <= typingGap; }

    void text(double t, const std::string& s) {
        if (runJoins(t)) {
            run_->text += s;
            run_->last = t;
            return;
        }
        closeRun();
        run_ = TypingRun{t, t, s};
    }

    // A bare Delete inside a burst: the burst loses its last character.
    bool correct(double t) {
        if (!runJoins(t)) return false;
        std::vector<std::string> clusters = text::graphemes(run_->text);
        if (!clusters.empty()) {
            // Cuts the bytes of the whole last grapheme, so a multi-byte character never loses
            // just a part.
            run_->text.resize(run_->text.size() - clusters.back().size());
        }
        // A burst that is already empty still takes the Delete and stays open, so that Delete
        // gives no key step.
        run_->last = t;
        return true;
    }

    void instant(double t, double frameOffset, RecordingStep::Kind kind) {
        closeRun();
        out_.push_back(RecordingStep{t, t, t + frameOffset, std::move(kind)});
    }

private:
    std::vector<RecordingStep>& out_;
    std::optional<TypingRun> run_;
};

}  // namespace

std::vector<RecordingStep> make(const std::vector<RecordingInputEvent>& events,
                                const std::vector<RecordingScreenChange>& changes,
                                const std::vector<RecordingNarrationLine>& narration, double duration) {
    std::vector<RecordingInputEvent> sorted = events;
    // The burst logic compares each time with the one before; stability keeps text with equal
    // times in its given order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RecordingInputEvent& a, const RecordingInputEvent& b) { return a.time < b.time; });

    std::vector<RecordingStep> steps;
    StepBuilder builder(steps);
    for (const RecordingInputEvent& event : sorted) {
        const double t = event.time;
        if (const auto* text = std::get_if<RecordingInputEvent::Text>(&event.kind)) {
            builder.text(t, text->text);
        } else if (const auto* keys = std::get_if<RecordingInputEvent::Keys>(&event.kind)) {
            const bool bareDelete = keys->key.kind == RecordingKey::Kind::delete_ && keys->modifiers.isEmpty();
            // A Delete with no burst within reach falls through to an ordinary key step.
            if (!(bareDelete && builder.correct(t))) {
                builder.instant(t, 0.3, RecordingStep::Keys{keys->modifiers, keys->key});
            }
        } else if (const auto* click = std::get_if<RecordingInputEvent::Click>(&event.kind)) {
            builder.instant(t, 0.4, RecordingStep::Click{click->click});
        } else if (const auto* app = std::get_if<RecordingInputEvent::AppSwitch>(&event.kind)) {
            builder.instant(t, 0.5, RecordingStep::AppSwitch{app->name});
        } else if (const auto* window = std::get_if<RecordingInputEvent::WindowSwitch>(&event.kind)) {
            builder.instant(t, 0.5, RecordingStep::WindowSwitch{window->title});
        }
    }
    builder.closeRun();

    for (const RecordingScreenChange& change : changes) {
        steps.push_back(RecordingStep{change.time, change.settled, change.settled, RecordingStep::ScreenChange{}});
    }
    for (const RecordingNarrationLine& line : narration) {
        steps.push_back(RecordingStep{line.time, line.end, (line.end + line.time) * 0.5, RecordingStep::Narration{line.text}});
    }

    const double last = std::max(duration, 0.0);
    // Only the frame time is clamped: a click at 9.8 s in a 10 s movie asks for 10.2 and gets 10,
    // while time and end stay as they were.
    for (RecordingStep& step : steps) {
        if (step.frameTime < 0) step.frameTime = 0;
        if (step.frameTime > last) step.frameTime = last;
    }
    // Needed again because changes and narration were appended at the end. At equal times input
    // steps come first, then screen changes, then narration.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const RecordingStep& a, const RecordingStep& b) { return a.time < b.time; });
    return steps;
}

std::vector<RecordingStep> kept(const std::vector<RecordingStep>& steps, SecondsRange range) {
    std::vector<RecordingStep> out;
    for (const RecordingStep& step : steps) {
        // Only the start counts, so a step that begins before the range and ends inside it is
        // dropped.
        if (range.lower - 0.05 <= step.time && step.time <= range.upper + 0.05) out.push_back(step);
    }
    return out;
}

}  // namespace RecordingSteps

}  // namespace qel
