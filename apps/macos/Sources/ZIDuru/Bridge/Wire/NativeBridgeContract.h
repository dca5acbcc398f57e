#pragma once
// What the page and the shell agree on before any message is read: the script entry points on each
// side, the built-in shortcut identifiers and the largest captured text they exchange.

#include <cstdint>
#include <string_view>

namespace qel::NativeBridgeContract {

// The script message handler the shell installs in the page; every page message arrives through it.
inline constexpr std::string_view messageHandler = "aiNative";
// Evaluated in the page to hand over one message; its argument is named by deliverArgument.
inline constexpr std::string_view deliverScript = "window.aiNative.deliver(message)";
inline constexpr std::string_view deliverArgument = "message";
inline constexpr std::string_view panelShortcutId = "togglePanel";
inline constexpr std::string_view screenshotShortcutId = "captureScreenshot";
inline constexpr std::string_view recordShortcutId = "recordScreen";
inline constexpr std::int64_t maxCaptureLength = 100000;

}  // namespace qel::NativeBridgeContract
