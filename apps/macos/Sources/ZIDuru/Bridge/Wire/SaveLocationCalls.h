#pragma once
// The folders screenshots and screen recordings are saved into: read the state of one kind, set its
// folder, or let the person pick one. The three calls answer with the same shape in three types.
// No member tells a cancelled pick apart: the shell answers it with the state as it stands, and a
// failure goes back as the bridge's error answer, since the page reads these results strictly.

#include <optional>
#include <string>
#include <vector>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_SAVE_LOCATION_KIND_CASES(X) X(screenshot, "screenshot") X(recording, "recording")

namespace qel {

namespace save_location_calls {

inline constexpr json::decl::Text kPath{1, 4096};

template <class Tag>
struct KindOnly {
    enum class Kind { QEL_SAVE_LOCATION_KIND_CASES(QEL_RAW_CASE) };
    Kind kind{};
    static constexpr auto members() { return json::decl::table(json::decl::field<&KindOnly::kind>("kind")); }
};

template <class Tag>
struct Locations {
    struct Folder {
        std::string path;
        std::string name;
        std::string displayPath;  // the path as shown to the person
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Folder::path>("path", kPath), field<&Folder::name>("name", Text{1, 512}),
                         field<&Folder::displayPath>("displayPath", kPath));
        }
    };
    std::optional<std::string> current;  // none: no folder chosen
    std::vector<Folder> folders;
    static constexpr auto members() {
        using namespace json::decl;
        return table(nullable<&Locations::current>("current", kPath),
                     field<&Locations::folders>("folders", Items{0, 8}));
    }
};

}  // namespace save_location_calls

using SaveLocationStateParams = save_location_calls::KindOnly<struct SaveLocationStateParamsTag>;
using SaveLocationPickParams = save_location_calls::KindOnly<struct SaveLocationPickParamsTag>;

struct SaveLocationSetParams {
    enum class Kind { QEL_SAVE_LOCATION_KIND_CASES(QEL_RAW_CASE) };
    Kind kind{};
    std::optional<std::string> path;  // none: the call carries no folder
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SaveLocationSetParams::kind>("kind"),
                     nullable<&SaveLocationSetParams::path>("path", save_location_calls::kPath));
    }
};

using SaveLocationStateResult = save_location_calls::Locations<struct SaveLocationStateResultTag>;
using SaveLocationSetResult = save_location_calls::Locations<struct SaveLocationSetResultTag>;
using SaveLocationPickResult = save_location_calls::Locations<struct SaveLocationPickResultTag>;

}  // namespace qel

template <>
struct qel::RawValues<qel::SaveLocationStateParams::Kind> {
    QEL_RAW_MEMBERS(qel::SaveLocationStateParams::Kind, "Kind", QEL_SAVE_LOCATION_KIND_CASES)
};
template <>
struct qel::RawValues<qel::SaveLocationPickParams::Kind> {
    QEL_RAW_MEMBERS(qel::SaveLocationPickParams::Kind, "Kind", QEL_SAVE_LOCATION_KIND_CASES)
};
template <>
struct qel::RawValues<qel::SaveLocationSetParams::Kind> {
    QEL_RAW_MEMBERS(qel::SaveLocationSetParams::Kind, "Kind", QEL_SAVE_LOCATION_KIND_CASES)
};

extern template struct qel::json::Codec<qel::SaveLocationStateParams>;
extern template struct qel::json::Codec<qel::SaveLocationPickParams>;
extern template struct qel::json::Codec<qel::SaveLocationSetParams>;
extern template struct qel::json::Codec<qel::SaveLocationStateResult>;
extern template struct qel::json::Codec<qel::SaveLocationStateResult::Folder>;
extern template struct qel::json::Codec<qel::SaveLocationSetResult>;
extern template struct qel::json::Codec<qel::SaveLocationSetResult::Folder>;
extern template struct qel::json::Codec<qel::SaveLocationPickResult>;
extern template struct qel::json::Codec<qel::SaveLocationPickResult::Folder>;
