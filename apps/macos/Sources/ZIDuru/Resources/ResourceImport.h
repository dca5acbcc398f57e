#pragma once
// The agent service's answer to a resource import (per path, the resource made or why not), the rules
// the whole import road shares, and the bridge records made from an answer. The answer is decoded
// plainly: members it does not name are ignored and a failure is the reader's own error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bridge/Wire/FileCalls.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_RESOURCE_IMPORT_FAILURE_REASON_CASES(X) \
    X(unreadable, "unreadable")                     \
    X(unsupported, "unsupported")                   \
    X(tooLarge, "tooLarge")

namespace qel {

namespace AttachmentRules {
inline constexpr std::int64_t maxPathsPerImport = 10;
// The last piece between slashes, after one final slash is dropped ("/a/b/" gives "b", "/a//" "").
std::string basename(std::string_view path);
}  // namespace AttachmentRules

struct ResourceRef {
    std::string id;
    std::string name;
    std::int64_t size = 0;
    std::string mime;
    std::optional<std::string> taskId;
    std::string createdAt;  // as the service wrote it, not parsed
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        using R = ResourceRef;
        return table(field<&R::id>("id"), field<&R::name>("name"), field<&R::size>("size"), field<&R::mime>("mime"),
                     optionalOrNull<&R::taskId>("taskId").writesNull(), field<&R::createdAt>("createdAt"));
    }
};

enum class ResourceImportFailureReason { QEL_RESOURCE_IMPORT_FAILURE_REASON_CASES(QEL_RAW_CASE) };

// A path the service could not take, and why: the failure shape its import and folder answers share.
template <class Reason>
struct PathFailure {
    std::string path;  // as it was sent
    Reason reason{};
    std::string message;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&PathFailure::path>("path"), field<&PathFailure::reason>("reason"),
                     field<&PathFailure::message>("message"));
    }
};

struct ResourceImportResponse {
    struct Imported {
        std::string path;  // as it was sent
        ResourceRef resource;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Imported::path>("path"), field<&Imported::resource>("resource"));
        }
    };
    using Failure = PathFailure<ResourceImportFailureReason>;
    std::vector<Imported> imported;
    std::vector<Failure> failures;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&ResourceImportResponse::imported>("imported"),
                     field<&ResourceImportResponse::failures>("failures"));
    }
    static ResourceImportResponse empty() { return {}; }
};

FileRef fileRef(const ResourceRef& resource);
FilesPickResult filesPickResult(const ResourceImportResponse& response);

}  // namespace qel

template <>
struct qel::RawValues<qel::ResourceImportFailureReason> {
    QEL_RAW_MEMBERS(qel::ResourceImportFailureReason, "ResourceImportFailureReason",
                    QEL_RESOURCE_IMPORT_FAILURE_REASON_CASES)
};

extern template struct qel::json::Codec<qel::ResourceRef>;
extern template struct qel::json::Codec<qel::ResourceImportResponse>;
extern template struct qel::json::Codec<qel::ResourceImportResponse::Imported>;
extern template struct qel::json::Codec<qel::ResourceImportResponse::Failure>;
