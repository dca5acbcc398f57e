#pragma once
// Every synthetic event of the driver comes from here: a private-state source made at start-up, and a
// marker stamped into field 42 (event-source user data) of every event so that the driver's own events
// can be told apart. Mouse events are window-routed when the private field and location setters exist.

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <utility>

#include "SkyLight/DispatchGate.h"
#include "SkyLight/WindowServer.h"

namespace qel::driver {

class EventFactory {
public:
    // "QELDRIVR" in ASCII: fixed for every driver process, so a reader of field 42 knows the value.
    static constexpr std::int64_t markerValue = 0x51454C4452495652LL;
    static constexpr std::uint32_t userDataField = 42;

    EventFactory(Platform& platform, std::int64_t generation)
        : source(platform.events.createPrivateSource()), generation(generation) {}

    std::optional<EventSource> source;
    std::int64_t generation;
    std::int64_t marker = markerValue;
};

namespace EventStamp {
// Flags and the marker, through the public interface.
void base(SyntheticEvent& event, const EventFactory& factory, std::uint64_t flags);
// The window-routed fields of a mouse event (when both private setters exist): fields 0, 1, 3, 7, 40, 51,
// 58, 91, 92 in that order, then the window location relative to the window's origin.
void windowRouted(const DriverEnv& env, SyntheticEvent& event, std::int64_t eventNumber, std::int64_t clickState,
                  std::int32_t pid, std::uint32_t windowId, std::uint64_t uptimeNanoseconds,
                  geometry::Point windowOrigin);
// Posts once: privately when the private post exists, otherwise publicly. Fresh input throws `cancelled`,
// posting nothing, when env's gate is shut; restoring input, and input that passed the gate already,
// always goes out.
void postOnce(const DriverEnv& env, std::int32_t pid, SyntheticEvent& event, Input input = Input::fresh);
}  // namespace EventStamp

// Restoring input that must go out once memory is back (a release after its press, a record that gives
// key focus up or back): `attempt` posts it and answers whether it went out (false: its event could not
// be made). When memory runs out (std::bad_alloc) it is tried again after a pause, for as long as that
// lasts: a press must not stay down, nor a window keep key focus, because memory ran out for a while. The
// end of the conversation bounds that: once `gate` says the end's own deadline passed, it gives up, tells
// the gate (restoreLost) and answers false, so the end does not wait for memory that never comes back.
// When it fails otherwise (not made, any other error) it is tried `tries` times in all; then the answer
// is false, or the last error is thrown again.
template <class Attempt>
bool postUntilItGoes(ProcessServices& process, Attempt&& attempt, int tries, DispatchGate* gate = nullptr) {
    // Pauses between tries while memory is short: from 5 ms, doubling up to half a second.
    constexpr double firstPause = 0.005;
    constexpr double longestPause = 0.5;
    double pause = firstPause;
    for (int failures = 0;;) {
        try {
            if (attempt()) return true;
            if (++failures >= tries) return false;
        } catch (const std::bad_alloc&) {
            if (gate && gate->restoreOverdue()) {
                gate->restoreLost();
                return false;
            }
            process.sleep(pause);
            pause = std::min(pause * 2, longestPause);
        } catch (...) {
            if (++failures >= tries) throw;
        }
    }
}

// A press (a key-down, a mouse button down) whose release goes out however the work ends. Hold it once
// the press passed its gate and before the press is posted (a press refused by the gate owes nothing);
// release() lets go on the way the work planned. On any other way out (a later input refused, an event
// that could not be made, out of memory, any exception) the destructor posts the release as
// postUntilItGoes does (trying twice when it fails for another reason than memory, and out of memory
// until `gate` says the end's deadline passed) and lets nothing escape. `postRelease` posts the release
// (restoring input) and says whether it went out; it may throw.
template <class PostRelease>
class HeldPress {
public:
    HeldPress(ProcessServices& process, PostRelease postRelease, DispatchGate* gate = nullptr)
        : process_(process), postRelease_(std::move(postRelease)), gate_(gate) {}
    ~HeldPress() {
        if (!held_) return;
        try {
            postUntilItGoes(process_, postRelease_, 2, gate_);
        } catch (...) {
            // What ended the work goes on.
        }
    }
    HeldPress(const HeldPress&) = delete;
    HeldPress& operator=(const HeldPress&) = delete;

    void hold() { held_ = true; }
    // Lets go now: true when the release went out (or nothing was held). When it could not be made, or
    // posting it threw, the press stays held for the destructor.
    bool release() {
        if (held_ && postRelease_()) held_ = false;
        return !held_;
    }

private:
    ProcessServices& process_;
    PostRelease postRelease_;
    DispatchGate* gate_;
    bool held_ = false;
};

}  // namespace qel::driver
