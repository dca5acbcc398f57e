#pragma once
// Which web origins a browser target may act on, the files it may upload and keep, and the key chord
// text of the worker's keyboard command.
//
// Origins are "scheme://host" with an optional ":port": scheme http or https and host in lower case, an
// IPv6 host in brackets, a default port (80, 443) left out. Addresses are read as RFC 3986 references;
// one with a user or password part has no origin.
//
// File checks resolve real paths (symbolic links, "." and "..") and read file status without following
// a final link; a file must lie strictly inside its directory ("<real dir>/..."), so naming the
// directory itself, or a link inside it that points out, is refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Computer/Browser/BrowserWorkerReply.h"
#include "Computer/Wire/ActionResults.h"
#include "Computer/Wire/KeyNames.h"

namespace qel {

namespace BrowserOrigins {

std::optional<std::string> origin(std::string_view address);
// An origin text of a binding, with at most a "/" for a path and no query or fragment (empty ones
// included).
std::optional<std::string> normalized(std::string_view origin);
// Entries that are not origins are skipped.
bool allows(std::string_view address, const std::vector<std::string>& origins);
bool isTarget(std::string_view address, std::string_view urlPrefix, const std::vector<std::string>& origins);
// The start address's origin and "/".
std::optional<std::string> pageRulePrefix(std::string_view startUrl);

}  // namespace BrowserOrigins

namespace BrowserFileScope {

struct Refusal {
    std::string message;
    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// The root with the run id as a directory; none unless the run id is 1 to 128 of [a-zA-Z0-9_-].
std::optional<std::string> runDirectory(std::string_view root, std::string_view runId);
// The real paths of the files, in order, or the first refusal that applies.
std::variant<std::vector<std::string>, Refusal> uploadFiles(const std::optional<std::vector<std::string>>& files,
                                                            const std::vector<std::string>& resourceIds,
                                                            std::string_view root, std::int64_t maxBytes);
// The download as a wire record, or none when it is not a regular file inside the directory.
std::optional<ComputerDownloadWire> download(const BrowserWorkerReply::Download& download, std::string_view directory);

}  // namespace BrowserFileScope

namespace BrowserKeyChord {

// "Control", "Alt", "Shift", "Meta" (those present, in this order), then the key's name, joined by "+".
std::string chord(ComputerKeyName key, const std::vector<ComputerModifier>& modifiers);

}  // namespace BrowserKeyChord

}  // namespace qel
