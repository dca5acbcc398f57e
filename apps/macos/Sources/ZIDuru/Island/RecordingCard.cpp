/*
 * Normalises a finished recording, keeps its trim within the movie and works out the card's sizes.
 * The source constructor sorts the steps, and the state then starts with the whole movie kept.
 * Handle moves and nudges both go through `setTrim`, which holds the bounds; the step and playback
 * queries read the resulting trim. The metrics are free functions without state, where the card
 * layout shares out any shortage of height before fitting the player into what remains.
 */
#include "Island/RecordingCard.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/Numeric.h"

namespace qel {

RecordingCardStep::RecordingCardStep(double time, Kind kind, std::string text)
    : time(time > 0 ? time : 0), kind(kind), text(std::move(text)) {}

// The argument order of the duration's `max` matters: a NaN compares false, so 0.1 is kept.
RecordingCardSource::RecordingCardSource(std::string id, std::filesystem::path movie, double duration,
                                         std::int64_t pixelWidth, std::int64_t pixelHeight, WindowSize pointSize,
                                         std::optional<std::string> appName, std::vector<RecordingCardStep> steps,
                                         bool narration, std::optional<std::string> saveFolder,
                                         std::vector<std::string> notes)
    : id(std::move(id)),
      movie(std::move(movie)),
      duration(std::max(0.1, duration)),
      pixelWidth(pixelWidth < 2 ? 1 : pixelWidth),
      pixelHeight(pixelHeight < 2 ? 1 : pixelHeight),
      pointSize(pointSize),
      appName(std::move(appName)),
      steps(std::move(steps)),
      narration(narration),
      saveFolder(std::move(saveFolder)),
      notes(std::move(notes)) {
    // `this->` is needed because the parameter of the same name has been moved from. The backward
    // search in `step` relies on this order.
    std::stable_sort(this->steps.begin(), this->steps.end(),
                     [](const RecordingCardStep& a, const RecordingCardStep& b) { return a.time < b.time; });
}

// A trim from 1.26 to 4 gives [13, 40].
std::vector<std::int64_t> RecordingTrim::key() const {
    return {numeric::roundedInt64(start * 10).value_or(0), numeric::roundedInt64(end * 10).value_or(0)};
}

// The trim reads the member, which is declared before it and so already built; the parameter has
// been moved from by then.
RecordingCardState::RecordingCardState(RecordingCardSource source)
    : source(std::move(source)), trim{0, this->source.duration} {}

double RecordingCardState::shortest() const { return std::min(source.duration, 1.0); }

double RecordingCardState::setTrim(RecordingTrim::End handle, double time) {
    // A NaN time would slip through the bounds below; the handle stays where it is.
    if (std::isnan(time)) return handle == RecordingTrim::End::start ? trim.start : trim.end;
    const double s = shortest();
    // The last bound applied wins. In a 10 s movie trimmed to 2...5, dragging the end to 2.5
    // stores 3, and dragging the start to 4.8 stores 4.
    if (handle == RecordingTrim::End::end) {
        double v = std::max(time, trim.start + s);
        v = std::min(source.duration, v);
        trim.end = v;
        return v;
    }
    double v = std::max(time, 0.0);
    v = std::min(trim.end - s, v);
    trim.start = v;
    return v;
}

double RecordingCardState::nudge(RecordingTrim::End handle, double delta) {
    return setTrim(handle, delta + (handle == RecordingTrim::End::start ? trim.start : trim.end));
}

void RecordingCardState::resetTrim() { trim = {0, source.duration}; }

bool RecordingCardState::isTrimmed() const {
    return trim.start > RecordingTrim::slack || trim.end < source.duration - RecordingTrim::slack;
}

bool RecordingCardState::keeps(std::int64_t step) const {
    if (step < 0 || static_cast<std::uint64_t>(step) >= source.steps.size()) return false;
    return trim.keeps(source.steps[static_cast<std::size_t>(step)].time);
}

// Searches from the latest step back, passing over steps outside the trim. With kept steps at 1, 4
// and 9, time 3.96 already gives index 1, since 4 lies within the slack.
std::optional<std::size_t> RecordingCardState::step(double time) const {
    for (std::size_t k = source.steps.size(); k-- > 0;) {
        const double at = source.steps[k].time;
        if (at > time + RecordingTrim::slack) continue;
        if (!trim.keeps(at)) continue;
        return k;
    }
    return std::nullopt;
}

// A playhead within 0.05 of the trim's end, or past it, starts over from the trim's start instead
// of stopping at once.
double RecordingCardState::playStart(double from) const {
    if (trim.start <= from && from < trim.end - RecordingTrim::slack) return from;
    return trim.start;
}

double RecordingCardState::clamped(double time) const { return std::min(source.duration, std::max(0.0, time)); }

namespace IslandMetrics {

WindowSize RecordingBubbleSize::frame(double aspect) const {
    return {width, std::min(maxHeight, std::round(width / std::max(0.1, aspect)))};
}

ShellCardLayout recordingCardLayout(double aspect, WindowSize player, std::optional<double> answer, double notes,
                                    double quickAsks, WindowSize room) {
    // A NaN height counts as none, like a non-positive one.
    const double n = !(notes > 0) ? 0 : notes > recordingNotesCap ? recordingNotesCap : notes;
    const double g = notes > 0 ? recordingQuickAskGap : 0;
    const double answerChrome = 45;
    // The chrome height already holds one 24-point row of quick asks, so only the excess is added:
    // a measured 56 adds 32.
    const double c = recordingChromeHeight + std::max(0.0, quickAsks - recordingQuickAskHeight) + (answer ? answerChrome : 0);
    const double a = answer ? *answer : 0;
    const double overflow = g + c + player.height + a + n - room.height;
    double cutA = 0, cutN = 0, h = player.height;
    // Each cut takes what the one before left over. With no answer, notes of 72, quick asks of 24,
    // a player 200 high and a room of 420, the overflow is 82: the notes give 56 and the player
    // the other 26, ending at 174.
    if (overflow > 0) {
        cutA = std::min(overflow, std::max(0.0, a - shellAnswerMinimum));
        cutN = std::min(overflow - cutA, std::max(0.0, n - 16));
        const double rest = overflow - cutA - cutN;
        h = std::max(player.height - rest, std::min(player.height, 44.0));
    }
    // The movie is fitted again into the reduced height, and the content counts the fitted height,
    // so a wide movie can leave the card shorter than the room.
    const WindowSize media = recordingPlayer(aspect, {player.width, h});
    const double content = g + c + media.height + (a - cutA) + (n - cutN);
    return ShellCardLayout({std::min(room.width, recordingCardWidth), std::min(room.height, content)}, media,
                           answer ? std::max(0.0, a - cutA) + answerChrome : 0, n - cutN, quickAsks, content);
}

// The 45 must match `answerChrome` in `recordingCardLayout`.
double recordingAnswerSlot(double text) { return std::max(0.0, text) + 45; }

WindowSize recordingPlayer(double aspect, WindowSize room) {
    const double w = room.width;
    const double h = room.height;
    if (!(aspect > 0) || !(w > 0) || !(h > 0)) return {0, 0};
    // A room wider than the movie is bound by height, otherwise by width: in 260 x 200, aspect 1
    // gives 200 x 200 and 16:9 gives 260 x 146.
    if (w / h > aspect) return {std::round(aspect * h), std::round(h)};
    return {std::round(w), std::round(w / aspect)};
}

std::int64_t recordingFilmSlots(double width, double aspect, double film) {
    // A strip too wide to count (or NaN) keeps the minimum rather than asking for endless frames.
    const auto n = numeric::roundedInt64(width / (std::max(0.1, aspect) * film));
    return std::max<std::int64_t>(6, n.value_or(6));
}

WindowSize recordingBubble(WindowSize frame) {
    return {frame.width + 2 * recordingBubblePadding, frame.height + recordingBubbleLabel + recordingBubblePadding};
}

geometry::Point recordingBubbleOrigin(double x, double stripTop, WindowSize size, WindowSize bounds) {
    // The inner `max` keeps the right limit from falling below 8, so a bubble too wide for the
    // bounds stays at the left margin. With a width of 200 in 632, x = 620 gives 424.
    const double left = std::min(std::max(8.0, x - size.width / 2), std::max(8.0, bounds.width - size.width - 8));
    const double top = std::max(8.0, stripTop - 8 - size.height);
    return {left, top};
}

}  // namespace IslandMetrics

}  // namespace qel
