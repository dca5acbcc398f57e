#pragma once
// Dropped or picked items as one import batch: at most ten files and ten folders go ahead, the rest are
// skipped by name; items that are not file URLs are dropped without a trace. The agent service's answer
// to a folder registration, and the bridge records built from a batch and the two answers (a path whose
// answer never came becomes "failed", a skipped item "tooMany").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Bridge/Wire/FileCalls.h"
#include "Bridge/Wire/ResourceEvents.h"
#include "Resources/ResourceImport.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_FOLDER_REGISTER_FAILURE_REASON_CASES(X) \
    X(unreadable, "unreadable")                     \
    X(notDirectory, "notDirectory")                 \
    X(forbidden, "forbidden")

namespace qel {

// The path of a file URL, standardized lexically ("." and ".." segments resolved) and read without
// percent escapes; a final slash is dropped. None for anything but a file URL.
std::optional<std::string> fileUrlPath(std::string_view url);

struct ImportItem {
    std::string url;
    bool isDirectory = false;
    friend bool operator==(const ImportItem&, const ImportItem&) = default;
};

struct ImportBatch {
    static constexpr std::size_t maxFolders = 10;

    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> skipped;  // the files, then the folders, beyond the limits

    ImportBatch() = default;
    explicit ImportBatch(const std::vector<ImportItem>& items);

    bool isEmpty() const { return files.empty() && folders.empty(); }
    std::vector<std::string> filePaths() const;
    std::vector<std::string> folderPaths() const;
    std::vector<std::string> skippedNames() const;
    friend bool operator==(const ImportBatch&, const ImportBatch&) = default;
};

struct FolderRef {
    std::string id;
    std::string name;
    std::string path;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FolderRef::id>("id"), field<&FolderRef::name>("name"), field<&FolderRef::path>("path"));
    }
};

enum class FolderRegisterFailureReason { QEL_FOLDER_REGISTER_FAILURE_REASON_CASES(QEL_RAW_CASE) };

struct FolderRegisterResponse {
    struct Registered {
        std::string path;  // as sent
        FolderRef folder;
        static constexpr bool lenient = true;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Registered::path>("path"), field<&Registered::folder>("folder"));
        }
    };
    using Failure = PathFailure<FolderRegisterFailureReason>;
    std::vector<Registered> registered;
    std::vector<Failure> failures;
    static constexpr bool lenient = true;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FolderRegisterResponse::registered>("registered"),
                     field<&FolderRegisterResponse::failures>("failures"));
    }
    static FolderRegisterResponse empty() { return {}; }
};

ResourcesImportedEvent resourcesImportedEvent(const ResourceImportResponse& files, const FolderRegisterResponse& folders);
// An absent answer: the call that should have produced it gave none.
ResourcesImportedEvent resourcesImportedEvent(const ImportBatch& batch, const std::optional<ResourceImportResponse>& files,
                                              const std::optional<FolderRegisterResponse>& folders);
FilesPickFolderResult filesPickFolderResult(const FolderRegisterResponse& response);
FilesPickFolderResult filesPickFolderResult(const ImportBatch& batch, const FolderRegisterResponse& registered);

}  // namespace qel

template <>
struct qel::RawValues<qel::FolderRegisterFailureReason> {
    QEL_RAW_MEMBERS(qel::FolderRegisterFailureReason, "FolderRegisterFailureReason",
                    QEL_FOLDER_REGISTER_FAILURE_REASON_CASES)
};

extern template struct qel::json::Codec<qel::FolderRef>;
extern template struct qel::json::Codec<qel::FolderRegisterResponse>;
extern template struct qel::json::Codec<qel::FolderRegisterResponse::Registered>;
extern template struct qel::json::Codec<qel::FolderRegisterResponse::Failure>;
