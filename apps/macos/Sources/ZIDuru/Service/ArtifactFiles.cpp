/*
 * Derives a local name for a download, decides from its type identifiers whether it opens without
 * a question, and stores its bytes with a mark. fromDisposition returns the header's name
 * unchanged, so safe or downloadName has to run before that name becomes part of a path. write and
 * apply both build their attributes with properties and hand them to the DownloadMark they are
 * given. In the file operations an empty status means success, and a set one carries the error.
 */
#include "Service/ArtifactFiles.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <set>

#include "platform/text/Characters.h"
#include "platform/text/Text.h"
#include "platform/url/Url.h"

namespace qel {

namespace {

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only the text is folded, so the prefix must already be lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view lowerPrefix) {
    if (text.size() < lowerPrefix.size()) return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (asciiLower(text[i]) != lowerPrefix[i]) return false;
    }
    return true;
}

// The header patterns are fixed ASCII literals followed by a run of excluded bytes, matched here
// directly: the pattern kit answers whether a pattern matches, not what it captured.
std::optional<std::string> extendedName(std::string_view header) {
    constexpr std::string_view lead = "filename*=utf-8''";
    // The strict comparison demands at least one byte after the lead; a header that ends with the
    // lead has no name to give.
    for (std::size_t at = 0; at + lead.size() < header.size(); ++at) {
        if (!startsWithIgnoringCase(header.substr(at), lead)) continue;
        const std::string_view rest = header.substr(at + lead.size());
        const std::size_t end = rest.find(';');
        // An empty value does not end the search, as a later occurrence may still carry a name.
        // Without a semicolon, end is npos and substr takes the rest of the header.
        if (end == 0) continue;
        return std::string(rest.substr(0, end));
    }
    return std::nullopt;
}

std::optional<std::string> plainName(std::string_view header) {
    constexpr std::string_view lead = "filename=\"";
    for (std::size_t at = header.find(lead); at != std::string_view::npos; at = header.find(lead, at + 1)) {
        const std::string_view rest = header.substr(at + lead.size());
        const std::size_t end = rest.find('"');
        // The closing quote is required, so an unterminated value is not accepted as a name.
        if (end == 0 || end == std::string_view::npos) continue;
        return std::string(rest.substr(0, end));
    }
    return std::nullopt;
}

bool isUnsafeScalar(char32_t c) {
    constexpr std::u32string_view unsafe = U"/\\?%*:|\"<>";
    // NUL is tested apart because the view built from the literal stops at its terminator and does
    // not contain it.
    return c == 0 || unsafe.find(c) != std::u32string_view::npos;
}

bool isNewlineStart(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

namespace ArtifactFileName {

std::string fromDisposition(const std::optional<std::string>& header) {
    if (!header) return std::string(fallback);
    if (auto extended = extendedName(*header)) {
        // A name that cannot be percent-decoded is passed over, and the plain form gets its turn
        // before the fallback.
        if (auto decoded = url::percentDecode(*extended)) return *decoded;
    }
    if (auto plain = plainName(*header)) return *plain;
    return std::string(fallback);
}

// Works by whole characters, each giving one character of output, so the limit never splits a
// cluster. The limit is not a byte count: 200 characters can take far more than 200 bytes in
// UTF-8.
std::string safe(std::string_view name) {
    std::string out;
    std::size_t count = 0;
    for (const std::string& character : text::graphemes(name)) {
        if (count == maxLength) break;
        ++count;
        const std::u32string scalars = text::toScalars(character);
        // Looking at the first scalar is enough because a line break does not join with the text
        // before it. CR LF forms a single cluster and becomes one underscore, so "a/b", CR LF, "c"
        // gives "a_b_c".
        bool replace = !scalars.empty() && isNewlineStart(scalars.front());
        for (char32_t c : scalars) replace = replace || isUnsafeScalar(c);
        out += replace ? std::string("_") : character;
    }
    // The search also finds nothing in an empty string, so "", "." and ".." all end in the
    // fallback.
    if (out.find_first_not_of('.') == std::string::npos) return std::string(fallback);
    return out;
}

std::string downloadName(std::string_view artifactId, std::string_view name) {
    // The inner call supplies the fallback for an empty name, so id "a1" gives "a1-download.bin".
    // The outer call cleans the id and holds the joined name to the length limit.
    return safe(std::string(artifactId) + "-" + safe(name));
}

}  // namespace ArtifactFileName

namespace ArtifactOpenPolicy {

Decision decision(const std::optional<std::string>& typeIdentifier, std::span<const std::string> conformsTo) {
    // Entries in both tables must be lower case, since identifiers are lowercased before the exact
    // lookup.
    static const std::set<std::string, std::less<>> codeTypes{
        "public.executable",       "public.script",
        "public.shell-script",     "com.apple.application",
        "com.apple.application-bundle", "public.archive",
        "public.disk-image",       "com.apple.installer-package-archive",
        "com.apple.package",       "com.apple.bundle",
        "public.stored-url",       "com.apple.internet-location",
        "com.apple.resolvable",    "public.symlink",
        "public.svg-image",
    };
    static const std::set<std::string, std::less<>> documentTypes{
        "com.adobe.pdf",
        "public.image",
        "public.audiovisual-content",
        "public.plain-text",
        "public.json",
        "public.rtf",
        "org.openxmlformats.openxml",
        "com.microsoft.word.doc",
        "com.microsoft.excel.xls",
        "com.microsoft.powerpoint.ppt",
        "org.oasis-open.opendocument.text",
        "com.apple.iwork.pages.sffpages",
        "com.apple.iwork.numbers.sffnumbers",
        "com.apple.iwork.keynote.sffkey",
    };
    if (!typeIdentifier) return Decision::askFirst;
    // Only the identifiers passed in are compared; nothing here looks up further parents, so
    // conformsTo has to list each ancestor that should count.
    std::set<std::string> all{text::lowercased(*typeIdentifier)};
    for (const auto& t : conformsTo) all.insert(text::lowercased(t));
    // This pass must finish before documents are considered. An SVG that also conforms to
    // public.image would otherwise open directly through the image entry.
    for (const auto& t : all) {
        if (codeTypes.contains(t)) return Decision::askFirst;
    }
    for (const auto& t : all) {
        if (documentTypes.contains(t)) return Decision::openDirectly;
    }
    return Decision::askFirst;
}

// The result is for showing only: with characters dropped it may no longer match the name on disk.
std::string displayName(std::string_view name) {
    std::u32string kept;
    for (char32_t c : text::toScalars(name)) {
        if (!text::isFormat(c)) kept.push_back(c);
    }
    return text::fromScalars(kept);
}

}  // namespace ArtifactOpenPolicy

files::Status ExtendedAttributeMark::mark(const std::string& path, const std::map<std::string, std::string>& properties) {
    for (const auto& [key, value] : properties) {
        const std::string name = std::string(prefix) + key;
        // Flags of 0 create the attribute or replace an existing one, so a file can be marked
        // again. The first failure ends the loop, and attributes set before it stay on the file.
        if (::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            return files::OsError::fromErrno(errno);
        }
    }
    return std::nullopt;
}

DownloadQuarantine DownloadQuarantine::app() { return {"Qel", std::nullopt}; }

std::map<std::string, std::string> DownloadQuarantine::properties() const {
    std::map<std::string, std::string> out{{std::string(agentNameKey), agentName},
                                           {std::string(typeKey), std::string(typeOtherDownload)}};
    if (agentBundleIdentifier) out.emplace(std::string(agentBundleIdentifierKey), *agentBundleIdentifier);
    return out;
}

files::Status DownloadQuarantine::write(std::string_view data, const std::string& path, DownloadMark& mark) const {
    static std::atomic<unsigned> counter{0};
    // The process id keeps processes apart and the counter keeps calls within one process apart.
    // Staying in the directory of the target keeps the final rename on one file system.
    const std::string temporary =
        path + ".qel-download-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    files::OsError error;
    // O_EXCL makes the open fail if the temporary name is already taken, so no existing file is
    // overwritten.
    auto file = files::openFile(temporary, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0666, &error);
    if (!file) return error;
    // Each step runs only if those before it succeeded. Syncing and marking come before the
    // rename, so the final name never refers to content that is unflushed or still lacks its mark.
    files::Status failed = files::writeAll(file->fd(), data.data(), data.size());
    if (!failed) failed = files::fullSync(file->fd());
    if (!failed) failed = file->close();
    if (!failed) failed = mark.mark(temporary, properties());
    if (!failed) failed = files::renameDurably(temporary, path);
    // The result of the cleanup is dropped so that the caller gets the error that stopped the
    // write.
    if (failed) (void)files::removeFile(temporary);
    return failed;
}

files::Status DownloadQuarantine::apply(const std::string& path, DownloadMark& mark) const {
    return mark.mark(path, properties());
}

}  // namespace qel
