#pragma once
// Downloaded artifacts: the local file name (from a supplied name or a Content-Disposition header),
// whether the shell may open a file directly or must ask first, and the download mark every written
// download carries. Names and decisions never fail: bad input ends in "download.bin" or askFirst.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/Files.h"

namespace qel {

namespace ArtifactFileName {

inline constexpr std::string_view fallback = "download.bin";
inline constexpr std::size_t maxLength = 200;  // characters (grapheme clusters)

// filename*=UTF-8''<percent-encoded> (any letter case) first, then filename="<plain>"; else fallback.
// The name comes back as the header gives it: callers that save under it make it safe first.
std::string fromDisposition(const std::optional<std::string>& header);
// / \ ? % * : | " < > and line breaks and NUL become "_"; 200 characters at most; empty or dots only
// gives the fallback. A character that merely carries one of those (a slash with a combining mark) is
// replaced as well, so no path separator survives.
std::string safe(std::string_view name);
// safe(artifactId + "-" + safe(name)).
std::string downloadName(std::string_view artifactId, std::string_view name);

}  // namespace ArtifactFileName

namespace ArtifactOpenPolicy {

enum class Decision { openDirectly, askFirst };

// Code-like types are asked first even when they also conform to a document type; no type asks.
Decision decision(const std::optional<std::string>& typeIdentifier, std::span<const std::string> conformsTo);
// Without format characters (bidirectional overrides, zero-width characters, byte order marks).
std::string displayName(std::string_view name);

}  // namespace ArtifactOpenPolicy

// Where the download mark goes: the platform's quarantine properties, here extended attributes.
class DownloadMark {
public:
    virtual ~DownloadMark() = default;
    // Sets every property on the file at `path`.
    virtual files::Status mark(const std::string& path, const std::map<std::string, std::string>& properties) = 0;
};

// The mark as "user." extended attributes ("user.qel.quarantine.agentName", ".type", ".agentBundleIdentifier").
class ExtendedAttributeMark final : public DownloadMark {
public:
    static constexpr std::string_view prefix = "user.qel.quarantine.";
    files::Status mark(const std::string& path, const std::map<std::string, std::string>& properties) override;
};

struct DownloadQuarantine {
    static constexpr std::string_view agentNameKey = "agentName";
    static constexpr std::string_view agentBundleIdentifierKey = "agentBundleIdentifier";
    static constexpr std::string_view typeKey = "type";
    static constexpr std::string_view typeOtherDownload = "otherDownload";

    std::string agentName;
    std::optional<std::string> agentBundleIdentifier;

    // "Qel" (this build has no bundle name or identifier of its own).
    static DownloadQuarantine app();

    std::map<std::string, std::string> properties() const;

    // Writes the bytes to a temporary file beside `path`, marks it, then renames it over `path`. A mark
    // that fails removes the temporary file and leaves whatever stood at `path` untouched, so an
    // unmarked download is never on disk.
    files::Status write(std::string_view data, const std::string& path, DownloadMark& mark) const;
    // Marks an existing file; a failure leaves the file in place.
    files::Status apply(const std::string& path, DownloadMark& mark) const;
};

}  // namespace qel
