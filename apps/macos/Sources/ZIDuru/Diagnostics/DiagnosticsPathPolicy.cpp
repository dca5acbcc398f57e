/*
 * Decides whether diagnostics may read a path and which names may enter an archive. A source path
 * is standardized and tested as written, then resolved and tested again; both passes end in
 * isHardExcludedPathString, where the first matching rule refuses. That test normalizes the path,
 * splits it into components and finds where the home prefix ends, because several rules count from
 * there. Exclusion texts must be lower case, since they are compared with normalized paths. Apart
 * from the two name lists built on first use, no state is kept.
 */
#include "Diagnostics/DiagnosticsPathPolicy.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>

#include "platform/files/Files.h"
#include "platform/text/Text.h"

namespace qel::DiagnosticsPathPolicy {

namespace fs = std::filesystem;

namespace {

// These names carry no slash, while the home exclusions below start with one, so the two are
// joined to their base folder differently.
constexpr std::array<std::string_view, 5> kPrivateDataSubdirs = {"memory", "resources", "extractions", "tasks", "qel"};
constexpr std::array<std::string_view, 4> kHomeExclusions = {"/desktop", "/documents", "/downloads",
                                                             "/library/mobile documents"};

// "/Users/me/Desktop/" becomes "/users/me/desktop". Only one trailing slash is dropped and a lone
// "/" stays; dots and doubled slashes are kept, so a caller that needs them gone standardizes
// first.
std::string normalize(std::string_view path) {
    std::string p(path);
    for (auto& c : p) {
        if (c == '\\') c = '/';
    }
    if (p.size() >= 2 && p.back() == '/') p.pop_back();
    // Lower-cased, then composed, so that canonically equivalent texts compare equal byte for byte.
    return text::nfc(text::lowercased(p));
}

// Empty pieces are skipped: "/users//me" gives "users" and "me", while "" and "/" give no
// components. At the last piece, end is the size, so start passes it and the loop stops.
std::vector<std::string> componentsOf(const std::string& p) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= p.size()) {
        auto end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (end > start) out.push_back(p.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool isPrivateSubdir(std::string_view name) {
    for (auto s : kPrivateDataSubdirs) {
        if (name == s) return true;
    }
    return false;
}

// The added slash keeps siblings apart: "/d/memory2" is not under "/d/memory".
bool equalsOrUnder(const std::string& p, const std::string& base) {
    return p == base || startsWith(p, base + "/");
}

// The standardized form of a path (".", ".." and repeated "/" removed), without a trailing "/".
std::string standardized(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.size() >= 2 && s.back() == '/') s.pop_back();
    return s;
}

// The path with its links resolved; for a path that does not exist, its folder resolved.
std::optional<std::string> resolved(const fs::path& p) {
    if (auto real = files::realPath(p.string())) return real;
    const fs::path normal = p.lexically_normal();
    if (auto parent = files::realPath(normal.parent_path().string())) {
        return (fs::path(*parent) / normal.filename()).string();
    }
    return std::nullopt;
}

}  // namespace

const std::vector<std::string>& allowedArchiveEntryList() {
    static const std::vector<std::string> list = {"manifest.json",
                                                  "doctor-report.json",
                                                  "environment.json",
                                                  "service-snapshot.json",
                                                  "decision-rings/selection.json",
                                                  "decision-rings/hotkeys.json",
                                                  "decision-rings/capture-arbiter.json",
                                                  "decision-rings/relay-supervisor.json",
                                                  "decision-rings/run-prep.json",
                                                  "renderer-breadcrumbs.json",
                                                  "logs/shell.tail.jsonl",
                                                  "logs/service.tail.jsonl",
                                                  "logs/computer-driver.tail.log",
                                                  "logs/browser-workers.tail.log",
                                                  "crashes/summary.json"};
    return list;
}

// Built from the list, so the set and the ordered names cannot drift apart.
const std::set<std::string>& allowedArchiveEntries() {
    static const std::set<std::string> set(allowedArchiveEntryList().begin(), allowedArchiveEntryList().end());
    return set;
}

// The final lookup is exact and case-sensitive: "logs/shell.tail.jsonl" passes,
// "Logs/shell.tail.jsonl" does not.
bool isAllowedArchiveEntry(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    if (name.find("..") != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    return allowedArchiveEntries().count(std::string(name)) != 0;
}

// Expects lower-case components. "/users/me/x" gives 2, "/private/var/root/x" gives 3 and
// "/system/volumes/data/users/me/x" gives 5. The size tests between the cases guard the indexes
// read after them. The result may equal the number of components, as for "/users/me", so callers
// check it before indexing.
std::size_t userHomeRelativeIndex(const std::vector<std::string>& c) {
    if (c.size() < 2) return 0;
    if (c[0] == "users" || c[0] == "home") return 2;
    if (c.size() == 2) return 0;
    if (c[0] == "private" && c[1] == "var" && c[2] == "root") return 3;
    if (c.size() < 5) return 0;
    if (c[0] == "system" && c[1] == "volumes" && c[2] == "data" && (c[3] == "users" || c[3] == "home")) return 5;
    return 0;
}

bool isHardExcludedPathString(std::string_view path, const std::optional<std::string>& dataDirectoryPath,
                              const std::optional<std::string>& homeDirectoryPath) {
    const std::string p = normalize(path);
    const auto c = componentsOf(p);
    const std::size_t n = c.size();
    // back() on an empty vector is undefined, hence the separate case for a path without
    // components.
    const std::string last = n == 0 ? std::string() : c.back();

    // The prefix tests also catch copies and companions of these files, such as "ledger.json.bak"
    // or "index.db-wal".
    if (last == "ledger.json" || startsWith(last, "ledger.json.") || last == "wrangler.local.jsonc" || last == ".env" ||
        startsWith(last, ".env.") || last == ".dev.vars" || startsWith(last, ".dev.vars.") || last == "index.db" ||
        startsWith(last, "index.db-")) {
        return true;
    }
    for (const auto& part : c) {
        if (part == ".qel" || part == ".local") return true;
    }
    const std::size_t h = userHomeRelativeIndex(c);
    if (n >= 2 && c[n - 2] == "auth" && last == "token") return true;
    if (endsWith(last, ".jsonl")) {
        // Starting at h leaves the account name out: in "/users/audit/x.jsonl" h is 2, so "audit"
        // is not taken for an audit folder. With no recognised home, h is 0 and the whole path is
        // searched.
        for (std::size_t i = h; i + 1 < n; ++i) {
            if (c[i] == "audit") return true;
        }
    }
    for (std::size_t i = h; i + 1 < n; ++i) {
        const std::string& a = c[i];
        const std::string& b = c[i + 1];
        if (a == "agent" && (b == "sessions" || b == "memory")) return true;
        // A suffix counts only after a space, hyphen or underscore, so "agentservice-dev" matches
        // and "agentservices" does not.
        const bool service = a == "agentservice" || startsWith(a, "agentservice ") || startsWith(a, "agentservice-") ||
                             startsWith(a, "agentservice_");
        if (service && isPrivateSubdir(b)) return true;
    }
    if (dataDirectoryPath) {
        const std::string d = normalize(*dataDirectoryPath);
        // An empty base would turn the test into "/memory" and the like, directly under the root.
        if (!d.empty() && d != "/") {
            for (auto s : kPrivateDataSubdirs) {
                if (equalsOrUnder(p, d + "/" + std::string(s))) return true;
            }
        }
    }
    // For "/users/me/documents/a.log" h is 2 and n is 4, so c[2] is "documents" and the path is
    // refused. This works for other users' homes too, without knowing the current one.
    if (h >= 1 && h < n) {
        if (c[h] == "desktop" || c[h] == "documents" || c[h] == "downloads") return true;
        if (c[h] == "library" && h + 1 < n && c[h + 1] == "mobile documents") return true;
    }
    // Covers a home outside the recognised prefixes, for example on another volume.
    if (homeDirectoryPath) {
        const std::string m = normalize(*homeDirectoryPath);
        if (!m.empty() && m != "/") {
            for (auto x : kHomeExclusions) {
                if (equalsOrUnder(p, m + std::string(x))) return true;
            }
        }
    }
    return false;
}

std::optional<fs::path> currentHomeDirectory() {
    if (const char* home = ::getenv("HOME"); home != nullptr && *home != '\0') return fs::path(home);
    passwd entry{};
    passwd* found = nullptr;
    std::string buffer(16384, '\0');
    // A zero return with no entry found leaves found null, so both are tested. pw_dir points into
    // buffer, and the returned path copies it before buffer goes away.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return fs::path(found->pw_dir);
    }
    return std::nullopt;
}

bool isHardExcludedSource(const fs::path& source, const std::optional<fs::path>& dataDirectory,
                          const std::optional<fs::path>& home) {
    std::optional<std::string> data;
    if (dataDirectory) data = standardized(*dataDirectory);
    std::optional<std::string> homeText;
    if (home) homeText = home->string();
    if (isHardExcludedPathString(standardized(source), data, homeText)) return true;
    // The text passed; the file it reaches must pass too.
    const auto real = resolved(source);
    if (!real) return false;
    // The roots are resolved as well, because a resolved source no longer starts with a linked
    // root. If "/tmp/d" resolves to "/private/tmp/d", a file in its "memory" folder only matches
    // the resolved form. A root that cannot be resolved keeps its written form.
    std::optional<std::string> realData = data;
    if (dataDirectory) {
        if (auto r = resolved(*dataDirectory)) realData = *r;
    }
    std::optional<std::string> realHome = homeText;
    if (home) {
        if (auto r = resolved(*home)) realHome = *r;
    }
    return isHardExcludedPathString(*real, realData, realHome) || isHardExcludedPathString(*real, data, homeText);
}

bool isHardExcludedSource(const fs::path& source, const std::optional<fs::path>& dataDirectory) {
    return isHardExcludedSource(source, dataDirectory, currentHomeDirectory());
}

}  // namespace qel::DiagnosticsPathPolicy
