/*
 * Translates the service's import answer into bridge records, reducing each failed path to its
 * last piece. The reasons are carried over by number, which ties the order of the two enumerations
 * together.
 */
#include "Resources/ResourceImport.h"

namespace qel {

std::string AttachmentRules::basename(std::string_view path) {
    // Only one slash is removed, and "/" alone ends up as an empty name.
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

FileRef fileRef(const ResourceRef& resource) {
    // The task id and the creation time are not passed on.
    return FileRef{resource.id, resource.name, resource.size, resource.mime};
}

FilesPickResult filesPickResult(const ResourceImportResponse& response) {
    FilesPickResult out;
    for (const auto& entry : response.imported) out.resources.push_back(fileRef(entry.resource));
    for (const auto& failure : response.failures) {
        // The three import reasons lead the bridge's list, in the same order.
        out.failures.push_back({AttachmentRules::basename(failure.path),
                                static_cast<FilesPickResult::Failure::Reason>(failure.reason)});
    }
    return out;
}

// Compares the last of the three import reasons, so a case inserted before it on one side alone
// stops the build.
static_assert(static_cast<int>(FilesPickResult::Failure::Reason::tooLarge) ==
              static_cast<int>(ResourceImportFailureReason::tooLarge));

template struct json::Codec<ResourceRef>;
template struct json::Codec<ResourceImportResponse>;
template struct json::Codec<ResourceImportResponse::Imported>;
template struct json::Codec<ResourceImportResponse::Failure>;

}  // namespace qel
