#pragma once
// The folder captures are saved to and up to three recently chosen folders, newest first, every path
// in standard form (home expanded from a leading "~", empty and "." components and a trailing "/"
// dropped, ".." resolved in absolute paths). JSON: {"current"?: string, "recent": [string]}; a read
// value is normalised again (standardised, de-duplicated, cut to three).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/Record.h"
#include "platform/url/Url.h"

namespace qel {

// Path forms with the home folder passed in.
struct PathTools {
    std::string home;
    // The process's home folder ($HOME), for readers that cannot be handed one.
    static PathTools system();
    std::string standardized(std::string_view path) const;
    // The standardised path with the home prefix written as "~".
    std::string abbreviated(std::string_view path) const;
};

class SaveLocationFolders {
public:
    static constexpr std::size_t kRecentLimit = 3;

    SaveLocationFolders() = default;
    SaveLocationFolders(const std::optional<std::string>& current, const std::vector<std::string>& recent,
                        const PathTools& paths = PathTools::system());

    const std::optional<std::string>& current() const { return current_; }
    const std::vector<std::string>& recent() const { return recent_; }

    // None clears the current folder; a path becomes current only when it is one of the recent ones.
    void select(const std::optional<std::string>& path, const PathTools& paths = PathTools::system());
    // A freshly chosen folder, given as a file URL: its percent-decoded path is remembered first and
    // made current. An empty path, a path that does not decode to UTF-8, or a URL of another scheme
    // changes nothing.
    void choose(const url::Url& folder, const PathTools& paths = PathTools::system());
    // "file://" + the current path percent-encoded, ending in "/" as a folder's URL does; none without
    // a current folder.
    std::optional<url::Url> currentURL() const;
    // Without the folders that fail the test (run once per recent entry, and once more for the current).
    SaveLocationFolders pruned(const std::function<bool(const std::string&)>& keeping) const;

    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using F = SaveLocationFolders;
        return table(optionalOrNull<&F::current_>("current"), defaulted<&F::recent_>("recent"));
    }
    // The table, then the stored folders normalised again as a fresh choice would be.
    static SaveLocationFolders decodeJson(json::Value v, const json::Path& path);
    friend bool operator==(const SaveLocationFolders&, const SaveLocationFolders&) = default;

private:
    void remember(const std::string& path);
    std::optional<std::string> current_;
    std::vector<std::string> recent_;
};

extern template struct json::Codec<SaveLocationFolders>;

}  // namespace qel
