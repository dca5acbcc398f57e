/*
 * Builds the browser's command line and profile ids, and reads back what the running browser
 * leaves behind: the lock link's target and the port file. Both readings go through one strict
 * decimal parser and yield nothing on malformed input. A parsed port file gives the version
 * address to fetch, and the debugger address is then checked against the same port and path.
 */
#include "Computer/Browser/ManagedChromeLaunch.h"

#include <charconv>

#include "Computer/Native/EngineText.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/uuid/Uuid.h"

namespace qel {

namespace {

// A whole decimal integer with an optional leading sign ("+" only when `minusAllowed` is false).
template <class Int>
std::optional<Int> parseDecimal(std::string_view text, bool minusAllowed) {
    // The sign is taken off by hand because std::from_chars does not accept a leading "+".
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (minusAllowed && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // std::from_chars would accept a minus sign of its own, so a digit is required first;
    // otherwise "+-5" would pass as -5.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    Int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: the error catches overflow of Int, the end position catches trailing
    // text such as "9222x".
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

namespace ManagedChromeLaunch {

std::vector<std::string> arguments(std::string_view profile, std::optional<std::string_view> startUrl) {
    std::vector<std::string> out{"--user-data-dir=" + std::string(profile), "--remote-debugging-port=0",
                                 "--remote-debugging-address=127.0.0.1", "--no-first-run",
                                 "--no-default-browser-check"};
    // The start address goes last, as a plain argument without a switch.
    if (startUrl) out.emplace_back(*startUrl);
    return out;
}

std::vector<std::string> backgroundArguments(std::string_view profile) {
    std::vector<std::string> out = arguments(profile, std::nullopt);
    out.emplace_back("--no-startup-window");
    out.emplace_back("--disable-backgrounding-occluded-windows");
    return out;
}

std::string newProfileId() {
    std::string out = "chrome-";
    // Dropping the hyphens and lowering the letters leaves 39 characters in all, which
    // isProfileId() accepts.
    for (const char c : uuid::Uuid::random().text()) {
        if (c == '-') continue;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

bool isProfileId(std::string_view text) {
    if (text.empty() || text.size() > 128) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;  // every byte of a non-ASCII letter fails here too
    }
    return true;
}

std::optional<std::int32_t> lockOwner(std::string_view linkTarget) {
    // Searching from the end lets the host part contain hyphens itself: "my-host-4242" gives 4242.
    const std::size_t dash = linkTarget.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto pid = parseDecimal<std::int32_t>(linkTarget.substr(dash + 1), false);
    if (!pid || *pid <= 0) return std::nullopt;
    return pid;
}

std::chrono::milliseconds restartDelay(std::int64_t afterCrashes) {
    if (afterCrashes <= 0) return std::chrono::milliseconds(0);
    // The cap is tested before the shift, which keeps the shift count between 0 and 3: crashes 1
    // to 4 wait 500, 1000, 2000 and 4000 ms.
    if (afterCrashes >= 5) return std::chrono::milliseconds(8000);
    return std::chrono::milliseconds(500LL << (afterCrashes - 1));
}

}  // namespace ManagedChromeLaunch

std::optional<DevToolsActivePort> DevToolsActivePort::fromContents(std::string_view contents) {
    std::vector<std::string> lines;
    std::u32string line;
    for (const char32_t c : text::toScalars(contents)) {
        if (EngineText::isLineBreak(c)) {
            // Empty lines are skipped, so a carriage return followed by a line feed does not
            // produce an extra line.
            if (!line.empty()) lines.push_back(text::fromScalars(line));
            line.clear();
            if (lines.size() == 2) break;
        } else {
            line += c;
        }
    }
    // The last line counts even without a line break after it. After an early stop two lines are
    // already held, and nothing is added.
    if (lines.size() < 2 && !line.empty()) lines.push_back(text::fromScalars(line));
    if (lines.size() < 2) return std::nullopt;
    const auto port = parseDecimal<std::int64_t>(lines[0], true);
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    if (!lines[1].starts_with(browserPathPrefix) || text::graphemeCount(lines[1]) > maxBrowserPath) return std::nullopt;
    return DevToolsActivePort{*port, lines[1]};
}

std::optional<url::Url> DevToolsActivePort::versionURL() const {
    return url::Url::parse("http://127.0.0.1:" + std::to_string(port) + "/json/version");
}

bool DevToolsActivePort::matches(std::string_view webSocketDebuggerUrl) const {
    const auto parsed = url::Url::parse(webSocketDebuggerUrl);
    if (!parsed || parsed->scheme != "ws") return false;
    const auto portNumber = parsed->portNumber();
    // The port must be known to the parsed address; one without a port number never matches.
    if (!portNumber || static_cast<std::int64_t>(*portNumber) != port) return false;
    if (parsed->host != "127.0.0.1" && parsed->host != "localhost") return false;
    return parsed->path == browserPath;
}

}  // namespace qel
