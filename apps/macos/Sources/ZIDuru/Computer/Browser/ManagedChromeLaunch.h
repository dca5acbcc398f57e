#pragma once
// The rules of the managed browser's launch that the core decides: the command line (remote debugging
// on a loopback port the browser picks, a profile directory of our own), profile ids, the owner of the
// profile lock, the back-off between restarts, and the port file the browser writes once its debugging
// server listens:
//
//   9222
//   /devtools/browser/6f1c1f7e-...
//
// No I/O here: the shell starts the browser, waits for the file and fetches the version endpoint.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url/Url.h"

namespace qel {

namespace ManagedChromeLaunch {

inline constexpr std::string_view bundleIdentifier = "com.google.Chrome";
inline constexpr std::string_view activePortFile = "DevToolsActivePort";
inline constexpr std::string_view singletonLock = "SingletonLock";

// `profile` is the profile directory's file-system path, written plain (not percent-encoded).
std::vector<std::string> arguments(std::string_view profile, std::optional<std::string_view> startUrl);
std::vector<std::string> backgroundArguments(std::string_view profile);
// "chrome-" and 32 lower-case hexadecimal digits.
std::string newProfileId();
// 1 to 128 of ASCII letters, digits, "_" and "-".
bool isProfileId(std::string_view text);
// The process named after the last "-" of the lock link's target ("host-4242"); none unless it is a
// positive 32-bit decimal number.
std::optional<std::int32_t> lockOwner(std::string_view linkTarget);
// Zero, then 0.5 s doubled for each crash after the first, at most 8 s.
std::chrono::milliseconds restartDelay(std::int64_t afterCrashes);

}  // namespace ManagedChromeLaunch

struct DevToolsActivePort {
    static constexpr std::string_view browserPathPrefix = "/devtools/browser/";
    static constexpr std::size_t maxBrowserPath = 200;

    std::int64_t port = 0;
    std::string browserPath;

    // The first two non-empty lines: a port from 1 to 65535 and the browser endpoint path.
    static std::optional<DevToolsActivePort> fromContents(std::string_view contents);
    // http://127.0.0.1:<port>/json/version
    std::optional<url::Url> versionURL() const;
    // A "ws" address on this port, host 127.0.0.1 or localhost, and exactly this path.
    bool matches(std::string_view webSocketDebuggerUrl) const;

    friend bool operator==(const DevToolsActivePort&, const DevToolsActivePort&) = default;
};

}  // namespace qel
