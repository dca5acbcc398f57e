#pragma once
// Makes the target window its application's key window without activating the application, confirms
// it through accessibility, runs the input body, then takes key focus away again and hands it back to
// the window the person was using. Focus moves by posting 248-byte window-server event records:
//
//   offset  focus record              make-key record
//   4       0xF8                      0xF8
//   8       0x0D                      event kind (1 or 2)
//   32..47  0                         0xFF each
//   58      0                         0x10
//   60..63  window id, u32 LE         window id, u32 LE
//   138     1 focused / 2 unfocused   0
//
// every other byte 0. The body's failure is passed on after focus was handed back; so is the gate's
// `cancelled` when the request was answered between the records (undo and hand-back are not new input
// and always go out once a record did).
//
// Scopes for different applications overlap in time. The person's window is the one that had key focus
// before the first of the overlapping scopes began: a later scope would otherwise take the window an
// earlier one made key for the person's. Each scope undoes its own target; only the last to end hands
// focus back, and a scope that ends while another is still in progress reports `returned` with nothing
// restored (the hand-back is the other's).

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "SkyLight/DispatchGate.h"
#include "Protocol/DriverRoutes.h"
#include "SkyLight/WindowServer.h"

namespace qel::driver::WindowKeyScope {

inline constexpr std::size_t recordSize = 248;
using Record = std::array<std::uint8_t, recordSize>;

Record focusRecord(std::uint32_t windowId, bool focused);
Record makeKeyRecord(std::uint32_t windowId, std::uint8_t eventKind);

// The window id of the process's focused window, read through accessibility.
std::optional<std::uint32_t> focusedWindow(const DriverEnv& env, std::int32_t pid);

// The key scopes of one driver in progress, and the person's window they hand focus back to. A scope is
// entered and left through one `Entered` guard, so it is left on every way out, whatever ends it.
class Overlap {
public:
    struct Person {
        std::int32_t pid = 0;
        std::optional<std::uint32_t> window;
    };

    // One scope in progress: entered as it is made, left by leave() or, on any other way out (an
    // exception of any kind), by its destructor.
    class Entered {
    public:
        Entered(Overlap& overlap, const DriverEnv& env);
        ~Entered();
        Entered(const Entered&) = delete;
        Entered& operator=(const Entered&) = delete;
        // The person's window, as enter() read it.
        const std::optional<Person>& person() const { return person_; }
        // Leaves now, handing focus back when this is the last scope (see Overlap::leave).
        std::optional<bool> leave();

    private:
        Overlap& overlap_;
        const DriverEnv& env_;
        std::optional<Person> person_;
        bool left_ = false;
    };

    // Scopes in progress (for tests).
    int inProgress();

private:
    // A scope begins: the person's window, read now when no other scope is in progress (absent when
    // neither a front nor a key-focus process can be read), otherwise the one the first scope read. A
    // read that throws leaves the overlap as it was.
    std::optional<Person> enter(const DriverEnv& env);
    // A record of a scope went out: the last scope to end hands focus back.
    void moved();
    // A scope ends after undoing its target. The last one hands focus back to the person's window when a
    // record of any overlapping scope went out: whether its record was posted. Nothing while another is
    // in progress. The scope is counted out before anything that can throw.
    std::optional<bool> leave(const DriverEnv& env);
    friend DriverKeyScopeReport run(const DriverEnv&, Overlap&, std::int32_t, std::uint32_t,
                                    const std::function<void()>&);

    std::mutex lock_;
    int active_ = 0;                // guarded by lock_
    bool moved_ = false;            // guarded by lock_
    std::optional<Person> person_;  // guarded by lock_
};

// Throws DriverFailure: capabilityUnavailable "key scope PSN unavailable", noRoute "target window could
// not be confirmed as the app's key window", or the body's own.
DriverKeyScopeReport run(const DriverEnv& env, Overlap& overlap, std::int32_t targetPid, std::uint32_t targetWindowId,
                         const std::function<void()>& body);

}  // namespace qel::driver::WindowKeyScope
