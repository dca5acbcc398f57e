#pragma once
// Picking files and folders for a task, and saving a text or a PNG image the page produced.
// `FilesSaveResult.saved` tells only whether the file was written: a save that fails goes back as the
// bridge's error answer, and false stands for a save the person cancelled.

#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_FILE_FAILURE_REASON_CASES(X) \
    X(unreadable, "unreadable")          \
    X(unsupported, "unsupported")        \
    X(tooLarge, "tooLarge")              \
    X(notDirectory, "notDirectory")      \
    X(forbidden, "forbidden")            \
    X(failed, "failed")                  \
    X(tooMany, "tooMany")

namespace qel {

namespace file_calls {

// A picked item that was not taken, by its name.
template <class Tag>
struct Failure {
    enum class Reason { QEL_FILE_FAILURE_REASON_CASES(QEL_RAW_CASE) };
    std::string name;
    Reason reason{};
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&Failure::name>("name", Text{0, 255}), field<&Failure::reason>("reason"));
    }
};

}  // namespace file_calls

struct FilesPickResult {
    using Failure = file_calls::Failure<struct FilesPickFailureTag>;
    std::vector<FileRef> resources;
    std::vector<Failure> failures;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FilesPickResult::resources>("resources", Items{0, 10}),
                     field<&FilesPickResult::failures>("failures", Items{0, 10}));
    }
};

struct FilesPickFolderResult {
    using Failure = file_calls::Failure<struct FilesPickFolderFailureTag>;
    struct Folder {
        std::string id;
        std::string name;
        std::string path;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Folder::id>("id", bridge_rules::kIdentifier), field<&Folder::name>("name", Text{1, 255}),
                         field<&Folder::path>("path", Text{1, 4096}));
        }
    };
    std::vector<Folder> folders;
    std::vector<Failure> failures;  // no upper bound: every item left out of the pick is one
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FilesPickFolderResult::folders>("folders", Items{0, 10}),
                     field<&FilesPickFolderResult::failures>("failures"));
    }
};

struct FilesSaveParams {
    struct Content {
        struct Text {
            std::string text;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("type", "text"), field<&Text::text>("text", json::decl::Text{0, 1000000}));
            }
        };
        // The Base64 text of at most 16 MiB of image; whether it is a PNG is the save's own check.
        struct Png {
            std::string base64;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("type", "png"), field<&Png::base64>("base64", json::decl::Text{1, 22369624}));
            }
        };
        std::variant<Text, Png> value;
        static constexpr json::UnionInfo unionInfo() { return {"Content", "type"}; }
    };
    std::string name;  // a suggested name: the save reduces it to a safe base name
    Content content;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&FilesSaveParams::name>("name", json::decl::Text{1, 255}),
                     field<&FilesSaveParams::content>("content"));
    }
};

struct FilesSaveResult {
    bool saved = false;
    static constexpr auto members() { return json::decl::table(json::decl::field<&FilesSaveResult::saved>("saved")); }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::FilesPickResult::Failure::Reason> {
    QEL_RAW_MEMBERS(qel::FilesPickResult::Failure::Reason, "Reason", QEL_FILE_FAILURE_REASON_CASES)
};
template <>
struct qel::RawValues<qel::FilesPickFolderResult::Failure::Reason> {
    QEL_RAW_MEMBERS(qel::FilesPickFolderResult::Failure::Reason, "Reason", QEL_FILE_FAILURE_REASON_CASES)
};

extern template struct qel::json::Codec<qel::FilesPickResult>;
extern template struct qel::json::Codec<qel::FilesPickResult::Failure>;
extern template struct qel::json::Codec<qel::FilesPickFolderResult>;
extern template struct qel::json::Codec<qel::FilesPickFolderResult::Folder>;
extern template struct qel::json::Codec<qel::FilesPickFolderResult::Failure>;
extern template struct qel::json::Codec<qel::FilesSaveParams>;
extern template struct qel::json::Codec<qel::FilesSaveParams::Content>;
extern template struct qel::json::Codec<qel::FilesSaveParams::Content::Text>;
extern template struct qel::json::Codec<qel::FilesSaveParams::Content::Png>;
extern template struct qel::json::Codec<qel::FilesSaveResult>;
