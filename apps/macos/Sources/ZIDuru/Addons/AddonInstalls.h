#pragma once
// The installed add-ons list under the data directory's "addons", checked before any entry is handed
// out: an install root must be a clean absolute path strictly inside the add-ons directory, and every
// entry must lie strictly inside its root, both as written and after realpath resolves links. A bad
// install is refused with a fixed English reason and never fails the others; a malformed document
// fails as a whole with the reader's own error. Nothing is loaded or changed.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/Record.h"

namespace qel {

// A file URL: a file-system path (no percent escapes) and whether it names a directory.
struct FileURL {
    std::string path;
    bool isDirectory = false;
    // "file://" and the path, percent-escaped as a URL path.
    std::string absoluteString() const;
    friend bool operator==(const FileURL&, const FileURL&) = default;
};

// The document as read (plain reading: members not listed are ignored).
struct AddonList {
    struct View {
        struct Installed {
            std::string root;
            std::map<std::string, std::string> entries;
            static constexpr bool lenient = true;
            static constexpr auto members() {
                using namespace json::decl;
                return table(field<&Installed::root>("root"), field<&Installed::entries>("entries"));
            }
        };
        std::string id;
        std::optional<Installed> installed;  // absent or null: not installed
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&View::id>("id"), optionalOrNull<&View::installed>("installed"));
        }
    };
    std::vector<View> addons;
    static constexpr bool lenient = true;
    static constexpr auto members() { return json::decl::table(json::decl::field<&AddonList::addons>("addons")); }
};
extern template struct json::Codec<AddonList>;

struct AddonInstalls {
    struct Problem {
        std::string message;
        friend bool operator==(const Problem&, const Problem&) = default;
    };
    using EntryURLs = std::map<std::string, FileURL>;

    std::map<std::string, EntryURLs> entries;
    std::map<std::string, std::string> refused;  // add-on id to the refusal message

    static AddonInstalls none() { return {}; }
    // Throws the reader's json::DecodingError for a document without the list's form. An id listed
    // twice keeps the last value of each map, so it may stand in both.
    static AddonInstalls decode(std::string_view document, std::string_view dataDirectory);
    static std::variant<EntryURLs, Problem> validate(std::string_view root,
                                                     const std::map<std::string, std::string>& entries,
                                                     std::string_view addonsDirectory);
    // Begins with "/", has more than that, and no empty, "." or ".." piece.
    static bool isNormalizedAbsolute(std::string_view path);
    std::optional<FileURL> entry(std::string_view addonId, std::string_view name) const;

    friend bool operator==(const AddonInstalls&, const AddonInstalls&) = default;
};

}  // namespace qel
