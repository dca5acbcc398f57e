/*
 * Keeps recording time by subtracting pauses from the shell's clock. The mutators add to the pause
 * list, close its last entry or pull the stop earlier. The queries look up the pause around a
 * moment, then take off the total of the pauses that had ended by then.
 */
#include "Recording/Engine/RecordingTimeline.h"

#include <algorithm>

namespace qel {

namespace {
// The start belongs to the pause and the end does not, so the moment of resuming is recorded
// again.
bool lies(const RecordingTimeline::Pause& p, double t) { return p.start <= t && (!p.end || t < *p.end); }
}  // namespace

bool RecordingTimeline::isPaused() const { return !pauses.empty() && !pauses.back().end; }

void RecordingTimeline::pause(double at) {
    if (stop || isPaused()) return;
    pauses.push_back(Pause{at, std::nullopt});
}

void RecordingTimeline::resume(double at) {
    if (stop || !isPaused()) return;
    Pause& last = pauses.back();
    last.end = at < last.start ? last.start : at;
}

void RecordingTimeline::stopAt(double at) { stop = stop ? std::min(*stop, at) : at; }

const RecordingTimeline::Pause* RecordingTimeline::pauseContaining(double t) const {
    for (const Pause& p : pauses) {
        if (lies(p, t)) return &p;
    }
    return nullptr;
}

bool RecordingTimeline::isPaused(double at) const { return pauseContaining(at) != nullptr; }

bool RecordingTimeline::includes(double t) const { return !isPaused(t) && (!stop || *stop > t); }

double RecordingTimeline::closedPausesUpTo(double t) const {
    double total = 0;
    for (const Pause& p : pauses) {
        if (p.end && *p.end <= t) total += *p.end - p.start;
    }
    return total;
}

double RecordingTimeline::continuous(double t) const { return t - closedPausesUpTo(t); }

double RecordingTimeline::elapsed(double at, std::optional<double> origin) const {
    if (!origin) return 0;
    double e = at;
    if (stop && *stop < at) e = *stop;
    // Inside a pause the clock is read at its start: with origin 0 and a pause from 10 to 14, both
    // 10 and 13 give 10, and 15 gives 11.
    if (const Pause* p = pauseContaining(e)) e = p->start;
    return std::max(e - closedPausesUpTo(e) - *origin, 0.0);
}

std::optional<double> RecordingTimeline::mediaTime(double of, std::optional<double> origin) const {
    if (!origin) return std::nullopt;
    if (isPaused(of)) return std::nullopt;
    if (stop && of >= *stop) return std::nullopt;
    const double m = of - closedPausesUpTo(of) - *origin;
    if (m < -0.25) return std::nullopt;
    return std::max(m, 0.0);
}

}  // namespace qel
