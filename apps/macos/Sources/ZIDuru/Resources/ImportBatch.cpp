/*
 * Sorts dropped or picked items into a bounded batch and turns the service's answers about them
 * into bridge records. The batch constructor uses fileUrlPath as its filter, and the path and name
 * getters call it again later, since a batch stores URLs and not paths. The event and the folder
 * result are built in two layers: one overload translates the answers alone, and the overload
 * taking a batch adds what only the batch knows, such as the skipped names. Failures carry the
 * last piece of a path instead of the whole path.
 */
#include "Resources/ImportBatch.h"

#include "platform/url/Url.h"

namespace qel {
namespace {

// RFC 3986's removal of dot segments on an absolute path.
std::string withoutDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    // Starts past the leading slash, so the path must be absolute. The loop also runs when start
    // equals the size, which keeps the empty last piece of "/a/" and with it the final slash.
    std::size_t start = 1;
    bool trailing = false;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view piece = path.substr(start, end - start);
        trailing = false;
        if (piece == ".") {
            trailing = true;
        } else if (piece == "..") {
            // A ".." at the root has nothing to remove and is ignored, so "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
            trailing = true;
        } else {
            kept.push_back(piece);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const auto piece : kept) {
        out += '/';
        out += piece;
    }
    // A path that ends in a dot segment names a directory and keeps a final slash: "/a/b/.." gives
    // "/a/". If nothing is left, the result is "/".
    if (out.empty() || trailing) out += '/';
    return out;
}

using EventReason = ResourcesImportedEvent::Failure::Reason;

EventReason bridgeReason(ResourceImportFailureReason reason) {
    switch (reason) {
        case ResourceImportFailureReason::unreadable: return EventReason::unreadable;
        case ResourceImportFailureReason::unsupported: return EventReason::unsupported;
        case ResourceImportFailureReason::tooLarge: return EventReason::tooLarge;
    }
    // Reached only by a value outside the listed cases. With no default label in the switch, the
    // compiler can warn when a new case is left out.
    return EventReason::failed;
}

EventReason bridgeReason(FolderRegisterFailureReason reason) {
    switch (reason) {
        case FolderRegisterFailureReason::unreadable: return EventReason::unreadable;
        case FolderRegisterFailureReason::notDirectory: return EventReason::notDirectory;
        case FolderRegisterFailureReason::forbidden: return EventReason::forbidden;
    }
    return EventReason::failed;
}

std::vector<std::string> pathsOf(const std::vector<std::string>& urls) {
    std::vector<std::string> out;
    // A URL without a path becomes an empty string instead of being left out, so the result lines
    // up with the input by index.
    for (const auto& url : urls) out.push_back(fileUrlPath(url).value_or(std::string()));
    return out;
}

std::vector<FilesPickFolderResult::Failure> folderFailures(const FolderRegisterResponse& response) {
    std::vector<FilesPickFolderResult::Failure> out;
    for (const auto& failure : response.failures) {
        // The reason crosses from the event's enumeration to the picker's by its number, so the
        // two must list their cases in the same order; the assertion near the end of the file
        // compares the position of tooMany.
        out.push_back({AttachmentRules::basename(failure.path),
                       static_cast<FilesPickFolderResult::Failure::Reason>(bridgeReason(failure.reason))});
    }
    return out;
}

}  // namespace

std::optional<std::string> fileUrlPath(std::string_view text) {
    const auto parsed = url::Url::parse(text);
    if (!parsed || !url::hasScheme(*parsed, "file")) return std::nullopt;
    std::string path = parsed->path.empty() || parsed->path.front() != '/' ? "/" + parsed->path : parsed->path;
    // Dot segments are resolved before the escapes are decoded, so an encoded slash, "%2F", is not
    // taken for a separator here. For example, "/a/b/../c%20d/" becomes "/a/c%20d/", then "/a/c
    // d/", and finally "/a/c d".
    path = withoutDotSegments(path);
    // If decoding fails, the path stays as it is, escapes included.
    if (auto decoded = url::percentDecodeBytes(path)) path = std::move(*decoded);
    // The size check keeps the root "/" from becoming empty.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

ImportBatch::ImportBatch(const std::vector<ImportItem>& items) {
    std::vector<std::string> allFiles;
    std::vector<std::string> allFolders;
    for (const auto& item : items) {
        if (!fileUrlPath(item.url)) continue;
        (item.isDirectory ? allFolders : allFiles).push_back(item.url);
    }
    // Each kind has its own limit and keeps its input order; duplicates count separately. With 12
    // files and 11 folders, ten of each are kept, and skipped receives files 11 and 12, then
    // folder 11.
    const auto split = [this](const std::vector<std::string>& all, std::vector<std::string>& kept, std::size_t limit) {
        for (std::size_t k = 0; k < all.size(); ++k) (k < limit ? kept : skipped).push_back(all[k]);
    };
    split(allFiles, files, static_cast<std::size_t>(AttachmentRules::maxPathsPerImport));
    split(allFolders, folders, maxFolders);
}

std::vector<std::string> ImportBatch::filePaths() const { return pathsOf(files); }
std::vector<std::string> ImportBatch::folderPaths() const { return pathsOf(folders); }

std::vector<std::string> ImportBatch::skippedNames() const {
    std::vector<std::string> out;
    for (const auto& path : pathsOf(skipped)) out.push_back(AttachmentRules::basename(path));
    return out;
}

ResourcesImportedEvent resourcesImportedEvent(const ResourceImportResponse& files, const FolderRegisterResponse& folders) {
    ResourcesImportedEvent event;
    // Resources and folders keep the order of their answers, and the file failures come before the
    // folder failures.
    for (const auto& entry : files.imported) event.resources.push_back(fileRef(entry.resource));
    for (const auto& entry : folders.registered) {
        event.folders.push_back({entry.folder.id, entry.folder.name, entry.folder.path});
    }
    for (const auto& failure : files.failures) {
        event.failures.push_back({AttachmentRules::basename(failure.path), bridgeReason(failure.reason)});
    }
    for (const auto& failure : folders.failures) {
        event.failures.push_back({AttachmentRules::basename(failure.path), bridgeReason(failure.reason)});
    }
    return event;
}

ResourcesImportedEvent resourcesImportedEvent(const ImportBatch& batch, const std::optional<ResourceImportResponse>& files,
                                              const std::optional<FolderRegisterResponse>& folders) {
    // An absent answer is first treated as an empty one, so the shared overload can build the base
    // event; the paths behind it are then added as failures below.
    ResourcesImportedEvent event = resourcesImportedEvent(files.value_or(ResourceImportResponse::empty()),
                                                          folders.value_or(FolderRegisterResponse::empty()));
    std::vector<std::string> unanswered;
    // Absent and empty differ here: an answer that arrived but leaves out a path adds no failure
    // for it. An absent answer for a kind with no paths adds nothing either.
    if (!files) unanswered = batch.filePaths();
    if (!folders) {
        for (auto& path : batch.folderPaths()) unanswered.push_back(std::move(path));
    }
    for (const auto& path : unanswered) event.failures.push_back({AttachmentRules::basename(path), EventReason::failed});
    // Skipped items come last, after the service's own failures and the unanswered paths.
    for (auto& name : batch.skippedNames()) event.failures.push_back({std::move(name), EventReason::tooMany});
    return event;
}

FilesPickFolderResult filesPickFolderResult(const FolderRegisterResponse& response) {
    FilesPickFolderResult out;
    for (const auto& entry : response.registered) out.folders.push_back({entry.folder.id, entry.folder.name, entry.folder.path});
    out.failures = folderFailures(response);
    return out;
}

FilesPickFolderResult filesPickFolderResult(const ImportBatch& batch, const FolderRegisterResponse& registered) {
    FilesPickFolderResult out = filesPickFolderResult(registered);
    // The skipped names cover files as well as folders, so a batch that also held too many files
    // reports those here too.
    for (auto& name : batch.skippedNames()) {
        out.failures.push_back({std::move(name), FilesPickFolderResult::Failure::Reason::tooMany});
    }
    return out;
}

// Guards the cast in folderFailures: a case added before tooMany in only one of the two
// enumerations stops the build.
static_assert(static_cast<int>(ResourcesImportedEvent::Failure::Reason::tooMany) ==
              static_cast<int>(FilesPickFolderResult::Failure::Reason::tooMany));

// The header declares these instantiations extern, so they must be defined once, here, or users of
// the codecs would fail to link.
template struct json::Codec<FolderRef>;
template struct json::Codec<FolderRegisterResponse>;
template struct json::Codec<FolderRegisterResponse::Registered>;
template struct json::Codec<FolderRegisterResponse::Failure>;

}  // namespace qel
