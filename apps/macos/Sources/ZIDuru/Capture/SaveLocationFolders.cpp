/*
 * Normalises folder paths and keeps the current folder and the recent list consistent with each
 * other. The constructor, select and choose pass every path through standardized before comparing
 * or storing it, so two spellings of one folder count as the same entry. Whatever becomes current
 * is also in recent_, and pruned and decodeJson keep it that way.
 */
#include "Capture/SaveLocationFolders.h"

#include <algorithm>
#include <cstdlib>

#include "platform/json/Record.h"

namespace qel {

PathTools PathTools::system() {
    const char* home = std::getenv("HOME");
    return PathTools{home ? home : ""};
}

std::string PathTools::standardized(std::string_view path) const {
    std::string p(path);
    if (p == "~" || p.starts_with("~/")) p = home + p.substr(1);
    const bool absolute = p.starts_with("/");
    std::vector<std::string> parts;
    std::size_t start = 0;
    // One pass per component; the empty ones from doubled or trailing slashes are skipped.
    // "/a//b/../c/" leaves a and c and gives "/a/c". A ".." at the root is dropped, while in a
    // relative path it is kept because its parent is unknown.
    while (start <= p.size()) {
        const std::size_t end = std::min(p.find('/', start), p.size());
        const std::string part = p.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." && absolute) {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += "/";
        out += parts[i];
    }
    return out;
}

std::string PathTools::abbreviated(std::string_view path) const {
    const std::string p = standardized(path);
    const std::string h = standardized(home);
    if (h.empty() || h == "/") return p;
    if (p == h) return "~";
    // The added "/" stops a home of "/Users/ann" from matching "/Users/anna".
    if (p.starts_with(h + "/")) return "~" + p.substr(h.size());
    return p;
}

SaveLocationFolders::SaveLocationFolders(const std::optional<std::string>& current, const std::vector<std::string>& recent,
                                         const PathTools& paths) {
    for (const std::string& r : recent) {
        std::string s = paths.standardized(r);
        if (s.empty() || std::find(recent_.begin(), recent_.end(), s) != recent_.end()) continue;
        recent_.push_back(std::move(s));
        if (recent_.size() == kRecentLimit) break;
    }
    if (!current) return;
    std::string c = paths.standardized(*current);
    if (c.empty()) return;
    // A current folder already listed keeps its position; otherwise it goes in front, and a full
    // list loses its oldest entry.
    if (std::find(recent_.begin(), recent_.end(), c) == recent_.end()) remember(c);
    current_ = std::move(c);
}

// The path must not refer to an element of recent_, because the erase shifts and destroys elements
// before the insert reads it. Both callers pass a local string.
void SaveLocationFolders::remember(const std::string& path) {
    std::erase(recent_, path);
    recent_.insert(recent_.begin(), path);
    if (recent_.size() > kRecentLimit) recent_.resize(kRecentLimit);
}

void SaveLocationFolders::select(const std::optional<std::string>& path, const PathTools& paths) {
    if (!path) {
        current_.reset();
        return;
    }
    const std::string s = paths.standardized(*path);
    // An unlisted path leaves the previous current folder in place.
    if (std::find(recent_.begin(), recent_.end(), s) != recent_.end()) current_ = s;
}

void SaveLocationFolders::choose(const url::Url& folder, const PathTools& paths) {
    // A URL without a scheme is accepted as a path.
    if (folder.scheme && !url::hasScheme(folder, "file")) return;
    const std::optional<std::string> path = url::percentDecode(folder.path);
    if (!path) return;
    const std::string s = paths.standardized(*path);
    if (s.empty()) return;
    remember(s);
    current_ = s;
}

std::optional<url::Url> SaveLocationFolders::currentURL() const {
    if (!current_) return std::nullopt;
    url::Url out;
    out.scheme = "file";
    // An authority needs an absolute path; a relative one stays a reference without it.
    if (current_->starts_with("/")) out.host = "";
    out.path = url::percentEncode(*current_, url::Component::path);
    // Standard paths have no trailing slash except the root, which must not get a second one.
    if (!out.path.ends_with("/")) out.path += "/";
    return out;
}

SaveLocationFolders SaveLocationFolders::pruned(const std::function<bool(const std::string&)>& keeping) const {
    SaveLocationFolders out;
    for (const std::string& r : recent_) {
        if (keeping(r)) out.recent_.push_back(r);
    }
    if (current_ && std::find(out.recent_.begin(), out.recent_.end(), *current_) != out.recent_.end() && keeping(*current_)) {
        out.current_ = current_;
    }
    return out;
}

template struct json::Codec<SaveLocationFolders>;

SaveLocationFolders SaveLocationFolders::decodeJson(json::Value v, const json::Path& path) {
    const json::Keyed c = json::Keyed::open(v, path, json::keysOf<SaveLocationFolders>());
    SaveLocationFolders stored;
    json::readMembers(c, stored);
    // The raw members go through the normalising constructor, so a stored "~" expands with this
    // process's home.
    return SaveLocationFolders(stored.current_, stored.recent_);
}

}  // namespace qel
