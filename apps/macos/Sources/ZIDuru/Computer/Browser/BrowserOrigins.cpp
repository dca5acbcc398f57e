/*
 * Turns web addresses into comparable origin text and tests them against a list of allowed
 * origins, checks that uploaded and downloaded files lie in their directory, and spells key
 * chords. The origin tests all go through origin(), so both sides of a comparison have the same
 * canonical form and plain string equality decides. The file checks resolve a path first, judge
 * the resolved path, and hand that one back instead of the text they were given. Nothing is kept
 * between calls; the file checks see the file system as it is at that moment.
 */
#include "Computer/Browser/BrowserOrigins.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/files/Files.h"
#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/url/Url.h"

namespace qel {

namespace BrowserOrigins {

std::optional<std::string> origin(std::string_view address) {
    const auto parsed = url::Url::parse(address);
    if (!parsed || !parsed->scheme) return std::nullopt;
    const std::string scheme = text::lowercased(*parsed->scheme);
    if (scheme != "http" && scheme != "https") return std::nullopt;
    if (parsed->user || parsed->password) return std::nullopt;
    if (!parsed->host || parsed->host->empty()) return std::nullopt;
    std::string host = text::lowercased(*parsed->host);
    // Brackets come off here and go back on below for a host with a colon, so an IPv6 host gives
    // the same text whether or not the parser left its brackets in place.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    const std::uint32_t defaultPort = scheme == "https" ? 443 : 80;
    const auto port = parsed->portNumber();
    if (!port || *port == defaultPort) return scheme + "://" + host;
    return scheme + "://" + host + ":" + std::to_string(*port);
}

std::optional<std::string> normalized(std::string_view text) {
    const auto parsed = url::Url::parse(text);
    if (!parsed || (parsed->path != "" && parsed->path != "/") || parsed->query || parsed->fragment) return std::nullopt;
    return origin(text);
}

bool allows(std::string_view address, const std::vector<std::string>& origins) {
    const auto wanted = origin(address);
    if (!wanted) return false;
    // Entries are normalized at each call, so the list may hold mixed case, a default port or a
    // closing slash. An entry that gives none cannot match, since wanted holds a value by now.
    return std::any_of(origins.begin(), origins.end(), [&](const std::string& entry) { return normalized(entry) == wanted; });
}

bool isTarget(std::string_view address, std::string_view urlPrefix, const std::vector<std::string>& origins) {
    // The prefix is compared byte for byte with the address as given, so case counts there, while
    // the origin test ignores the case of scheme and host. An empty prefix leaves the decision to
    // the origin test.
    return address.starts_with(urlPrefix) && allows(address, origins);
}

std::optional<std::string> pageRulePrefix(std::string_view startUrl) {
    const auto o = origin(startUrl);
    if (!o) return std::nullopt;
    return *o + "/";
}

}  // namespace BrowserOrigins

namespace BrowserFileScope {

namespace {

bool isRunId(std::string_view id) {
    // With neither a dot nor a slash allowed, an id can't be ".." or hold a separator, so
    // runDirectory yields a direct child of the root.
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The status of the path itself (a final symbolic link is not followed); none when it cannot be read.
std::optional<struct stat> linkStatus(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// The added slash keeps "/store2/f" from passing as inside "/store". This compares text only, so
// both arguments must already be real paths.
bool isInside(const std::string& path, const std::string& directory) { return path.starts_with(directory + "/"); }

}  // namespace

std::optional<std::string> runDirectory(std::string_view root, std::string_view runId) {
    if (!isRunId(runId)) return std::nullopt;
    return (std::filesystem::path(root) / std::string(runId)).string();
}

std::variant<std::vector<std::string>, Refusal> uploadFiles(const std::optional<std::vector<std::string>>& files,
                                                            const std::vector<std::string>& resourceIds,
                                                            std::string_view root, std::int64_t maxBytes) {
    if (!files || files->empty()) return Refusal{"The upload names no files; only the service fills them in."};
    if (files->size() != resourceIds.size()) {
        return Refusal{"The upload names " + std::to_string(files->size()) + " files for " +
                       std::to_string(resourceIds.size()) + " resources."};
    }
    const auto store = files::realPath(std::string(root));
    if (!store) return Refusal{"The task resource store does not exist."};
    std::vector<std::string> out;
    // The first file that fails ends the upload; a refusal carries none of the paths gathered
    // before it.
    for (const std::string& file : *files) {
        const auto real = files::realPath(file);
        if (!real || !isInside(*real, *store)) return Refusal{"A file of the upload is outside the task resource store."};
        const auto st = linkStatus(*real);
        if (!st || !S_ISREG(st->st_mode)) return Refusal{"A file of the upload is not a regular file."};
        // A file of exactly maxBytes passes. The message shows the limit in whole units of 1048576
        // bytes, so 26214400 reads as 25 MB.
        if (static_cast<std::int64_t>(st->st_size) > maxBytes) {
            return Refusal{"A file of the upload is larger than " + std::to_string(maxBytes / 1048576) + " MB."};
        }
        out.push_back(*real);
    }
    return out;
}

std::optional<ComputerDownloadWire> download(const BrowserWorkerReply::Download& download, std::string_view directory) {
    const auto dir = files::realPath(std::string(directory));
    const auto real = files::realPath(download.path);
    if (!dir || !real) return std::nullopt;
    // The length limit counts graphemes of the resolved path, not bytes.
    if (!isInside(*real, *dir) || text::graphemeCount(*real) > 4096) return std::nullopt;
    const auto st = linkStatus(*real);
    if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
    std::string name = text::trimmingWhitespaceAndNewlines(download.name);
    // A name of nothing but whitespace falls back to that of the saved file: "/d/a.pdf" gives
    // "a.pdf".
    if (name.empty()) name = std::filesystem::path(*real).filename().string();
    std::optional<std::string_view> mime;
    if (download.mime && !download.mime->empty()) mime = *download.mime;
    // The size comes from the file's status, not from the bytes the worker reported. An empty mime
    // has been turned into an absent one above.
    return ComputerDownloadWire::make(name, *real, static_cast<std::int64_t>(st->st_size), mime);
}

}  // namespace BrowserFileScope

namespace BrowserKeyChord {

std::string chord(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers) {
    using K = ComputerKeyName;
    using M = ComputerModifier;
    std::string out;
    // Walking this fixed list instead of the caller's makes the order stable and repeats harmless:
    // shift, cmd, shift with the tab key gives "Shift+Meta+Tab".
    for (const auto& [modifier, name] : {std::pair{M::ctrl, "Control"}, {M::option, "Alt"}, {M::shift, "Shift"},
                                          {M::cmd, "Meta"}}) {
        if (std::find(modifiers.begin(), modifiers.end(), modifier) == modifiers.end()) continue;
        out += name;
        out += '+';
    }
    switch (key) {
    case K::return_: return out + "Enter";
    case K::tab: return out + "Tab";
    case K::escape: return out + "Escape";
    case K::up: return out + "ArrowUp";
    case K::down: return out + "ArrowDown";
    case K::left: return out + "ArrowLeft";
    case K::right: return out + "ArrowRight";
    case K::space: return out + "Space";
    case K::delete_: return out + "Backspace";
    case K::home: return out + "Home";
    case K::end: return out + "End";
    case K::pageup: return out + "PageUp";
    case K::pagedown: return out + "PageDown";
    default: break;
    }
    const std::string_view wire = rawValue(key);
    // A one-byte wire name keeps its case; a longer one is uppercased, so a name spelled "f5"
    // would come out as "F5".
    return out + (wire.size() == 1 ? std::string(wire) : text::uppercased(wire));
}

}  // namespace BrowserKeyChord

}  // namespace qel
