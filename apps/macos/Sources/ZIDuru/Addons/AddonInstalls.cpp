/*
 * Turns the add-ons document into two maps keyed by add-on id, one of file URLs for installs that
 * pass the path checks and one of refusal messages. decode reads the list and gives each installed
 * add-on to validate, which checks the root first, then the entries, and stops at the first
 * problem. entry only looks up what decode kept and does not go back to the disk.
 */
#include "Addons/AddonInstalls.h"

#include "platform/files/Files.h"
#include "platform/text/Text.h"
#include "platform/url/Url.h"

namespace qel {

// Pairs with the extern template in the header; without this definition, users of the codec would
// not link.
template struct json::Codec<AddonList>;

namespace {

constexpr std::string_view kRootNotNormalized = "The install root is not a normalized absolute path.";
constexpr std::string_view kRootOutside = "The install root is outside the add-ons directory.";

std::string entryOutside(std::string_view name) {
    return "The entry " + std::string(name) + " is outside its install root.";
}

// `path` lies strictly inside `directory`: the directory, one "/" (not doubled when the directory ends
// with one) and at least one more character. Compared under canonical equivalence.
bool strictlyInside(std::string_view path, std::string_view directory) {
    std::string prefix = text::nfc(directory);
    // The closing slash makes the match end at a piece boundary: "/d/addons-old/x" does not begin
    // with "/d/addons/".
    if (!prefix.ends_with('/')) prefix += '/';
    const std::string p = text::nfc(path);
    return p.size() > prefix.size() && p.starts_with(prefix);
}

std::optional<std::string> resolved(std::string_view path) { return files::realPath(std::string(path)); }

}  // namespace

std::string FileURL::absoluteString() const {
    std::string out = "file://" + url::percentEncode(path, url::Component::path);
    if (isDirectory && !out.ends_with('/')) out += '/';
    return out;
}

bool AddonInstalls::isNormalizedAbsolute(std::string_view path) {
    if (path.size() < 2 || path.front() != '/') return false;
    std::size_t start = 1;
    for (;;) {
        const auto slash = path.find('/', start);
        // For "/a/" the second round starts at the end of the text, where substr still works and
        // gives an empty piece, so a trailing slash is refused just like "//".
        const auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::variant<AddonInstalls::EntryURLs, AddonInstalls::Problem> AddonInstalls::validate(
    std::string_view root, const std::map<std::string, std::string>& entries, std::string_view addonsDirectory) {
    if (!isNormalizedAbsolute(root)) return Problem{std::string(kRootNotNormalized)};
    const auto directory = resolved(addonsDirectory);
    // An add-ons directory that cannot be resolved refuses the install as outside, since there is
    // nothing to compare with.
    if (!directory) return Problem{std::string(kRootOutside)};
    const auto realRoot = resolved(root);
    if (!realRoot || !strictlyInside(*realRoot, *directory)) return Problem{std::string(kRootOutside)};
    EntryURLs urls;
    for (const auto& [name, path] : entries) {
        // Written path is compared with written root, then real path with real root. Mixing them
        // would refuse good entries under a link: on macOS "/var/x" resolves to "/private/var/x".
        if (!isNormalizedAbsolute(path) || !strictlyInside(path, root)) return Problem{entryOutside(name)};
        const auto realPath = resolved(path);
        if (!realPath || !strictlyInside(*realPath, *realRoot)) return Problem{entryOutside(name)};
        // The URL holds the resolved path, not the one in the document.
        urls.emplace(name, FileURL{*realPath, false});
    }
    return urls;
}

AddonInstalls AddonInstalls::decode(std::string_view document, std::string_view dataDirectory) {
    const auto list = json::decode<AddonList>(document);
    std::string addonsDirectory(dataDirectory);
    // Both "/d" and "/d/" give "/d/addons".
    if (!addonsDirectory.ends_with('/')) addonsDirectory += '/';
    addonsDirectory += "addons";
    AddonInstalls out;
    for (const auto& addon : list.addons) {
        if (!addon.installed) continue;
        auto checked = validate(addon.installed->root, addon.installed->entries, addonsDirectory);
        if (auto* urls = std::get_if<EntryURLs>(&checked)) {
            out.entries[addon.id] = std::move(*urls);
        } else {
            out.refused[addon.id] = std::get<Problem>(checked).message;
        }
    }
    return out;
}

std::optional<FileURL> AddonInstalls::entry(std::string_view addonId, std::string_view name) const {
    const auto addon = entries.find(std::string(addonId));
    // An unknown add-on, a refused one and an unknown entry name all give nullopt; only the
    // refused map tells why an install is absent.
    if (addon == entries.end()) return std::nullopt;
    const auto e = addon->second.find(std::string(name));
    if (e == addon->second.end()) return std::nullopt;
    return e->second;
}

}  // namespace qel
