#pragma once
// The gate a request's new input passes before it goes out (events, key-focus records, accessibility
// actions and writes, turning web accessibility on, an occlusion keep-alive). Once the request was
// answered, or the conversation's input ended, the gate stays shut, so nothing new starts for a request
// its caller gave up on; while it is open, passing it marks the request as dispatched. What restores the
// person's state after input that went out (a key-up or mouse-up after its press, the key scope's undo
// and hand-back) is not new input: it goes out without asking the gate, even once the request was
// answered.

#include <chrono>

#include "Protocol/DriverFailure.h"
#include "SkyLight/WindowServer.h"

namespace qel::driver {

class DispatchGate {
public:
    virtual ~DispatchGate() = default;
    // False once the request was answered. Otherwise the request counts as dispatched, and whatever the
    // input then waits for may take `wait` beyond the request's read deadline, counted from now.
    virtual bool pass(std::chrono::milliseconds wait) = 0;
    virtual bool dispatched() const = 0;
    // Shut because the conversation's input ended (the request is not answered yet), not by an answer.
    virtual bool inputEnded() const { return false; }
    // What restores the person's state is tried again while memory runs out, but not past the end's own
    // deadline: true once the conversation's input ended and that deadline passed (never outside a
    // served conversation). What then gives up says so through restoreLost(), so the end fails loudly.
    virtual bool restoreOverdue() const { return false; }
    virtual void restoreLost() {}
};

enum class Input {
    fresh,      // starts something: passes the gate
    restoring,  // undoes what an earlier input of the same request did: always goes out
    passed,     // starts something that passed the gate already (a press whose release is held for it)
};

// Passes env's gate (if any), or throws `cancelled` (saying whether input went out before).
inline void requireDispatch(const DriverEnv& env, std::chrono::milliseconds wait = {}) {
    if (!env.gate || env.gate->pass(wait)) return;
    throw DriverFailure(DriverRefusalCode::cancelled,
                        env.gate->inputEnded() ? "the conversation ended before this input could go out"
                                               : "the request was answered before this input could go out",
                        env.gate->dispatched());
}

}  // namespace qel::driver
