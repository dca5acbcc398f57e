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

#include <array>
#include <cstdint>
#include <functional>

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

// Throws DriverFailure: capabilityUnavailable "key scope PSN unavailable", noRoute "target window could
// not be confirmed as the app's key window", or the body's own.
DriverKeyScopeReport run(const DriverEnv& env, std::int32_t targetPid, std::uint32_t targetWindowId,
                         const std::function<void()>& body);

}  // namespace qel::driver::WindowKeyScope
