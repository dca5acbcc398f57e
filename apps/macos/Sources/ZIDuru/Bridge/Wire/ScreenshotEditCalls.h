/*
 * Describes the JSON form of the screenshot edit call and of the toolbar's lists. Each record
 * lists its keys and bounds in members(), which json::Codec works from. The edit result is a union
 * whose "ok" literal tells success from refusal. The reason texts come from one macro list that
 * feeds both the enumeration and its RawValues table.
 */
#pragma once
// Editing a screenshot the page holds as a resource, and the two command lists of the screenshot
// toolbar.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/FileRef.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_SCREENSHOT_EDIT_REASON_CASES(X) X(cancelled, "cancelled") X(notPermitted, "notPermitted")

namespace qel {

struct ScreenshotEditParams {
    std::string resourceId;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&ScreenshotEditParams::resourceId>("resourceId", bridge_rules::kIdentifier));
    }
};

struct ScreenshotEditResult {
    struct Ok {
        FileRef file;
        std::optional<FileRef> context;
        std::string capturedAt;  // as text: only its length is checked
        static constexpr auto members() {
            using namespace json::decl;
            // An empty context stands for null, while file has to be there. An empty capturedAt
            // passes, since the length may be 0 to 64.
            return table(literal("ok", true), field<&Ok::file>("file"), nullable<&Ok::context>("context"),
                         field<&Ok::capturedAt>("capturedAt", Text{0, 64}));
        }
    };
    struct NotOk {
        enum class Reason { QEL_SCREENSHOT_EDIT_REASON_CASES(QEL_RAW_CASE) };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("ok", false), field<&NotOk::reason>("reason"));
        }
    };
    // A default-constructed result holds Ok, the first alternative, so a refusal has to be
    // assigned explicitly.
    std::variant<Ok, NotOk> value;
    // The second name must match the literal key in both alternatives: true there selects Ok,
    // false selects NotOk.
    static constexpr json::UnionInfo unionInfo() { return {"ScreenshotEditResult", "ok"}; }
};

namespace screenshot_edit_calls {

// One toolbar entry; commands and text commands are entries of distinct types.
template <class Tag>
struct Entry {
    std::string id;  // any text: no pattern
    std::string name;
    static constexpr auto members() {
        using namespace json::decl;
        // An empty id or name is refused, so an entry cannot arrive without a label.
        return table(field<&Entry::id>("id", Text{1, 128}), field<&Entry::name>("name", Text{1, 256}));
    }
};

}  // namespace screenshot_edit_calls

struct ScreenshotToolbarSetParams {
    using Command = screenshot_edit_calls::Entry<struct ScreenshotToolbarCommandTag>;
    using TextCommand = screenshot_edit_calls::Entry<struct ScreenshotToolbarTextCommandTag>;
    std::vector<Command> commands;
    std::vector<TextCommand> textCommands;
    static constexpr auto members() {
        using namespace json::decl;
        // The lists are bounded separately: 64 commands together with 64 text commands pass, 65 of
        // either do not.
        return table(field<&ScreenshotToolbarSetParams::commands>("commands", Items{0, 64}),
                     field<&ScreenshotToolbarSetParams::textCommands>("textCommands", Items{0, 64}));
    }
};

}  // namespace qel

// Has to be declared before anything instantiates RawValues for this enumeration, so it stands
// ahead of the codec declarations.
template <>
struct qel::RawValues<qel::ScreenshotEditResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::ScreenshotEditResult::NotOk::Reason, "Reason", QEL_SCREENSHOT_EDIT_REASON_CASES)
};

extern template struct qel::json::Codec<qel::ScreenshotEditParams>;
extern template struct qel::json::Codec<qel::ScreenshotEditResult>;
extern template struct qel::json::Codec<qel::ScreenshotEditResult::Ok>;
extern template struct qel::json::Codec<qel::ScreenshotEditResult::NotOk>;
extern template struct qel::json::Codec<qel::ScreenshotToolbarSetParams>;
extern template struct qel::json::Codec<qel::ScreenshotToolbarSetParams::Command>;
extern template struct qel::json::Codec<qel::ScreenshotToolbarSetParams::TextCommand>;
