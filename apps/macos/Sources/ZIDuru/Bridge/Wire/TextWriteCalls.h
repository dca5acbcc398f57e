#pragma once
// Writing a text into another application's text, over the selection, after it or at the cursor, in
// a target the page names; the outcome is success or one of eight refusal reasons. The twin call that
// writes into the focused element answers with a distinct type of the same shape (`WriteOutcome`).

#include <string>
#include <variant>

#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

namespace text_write_calls {

inline constexpr RawTexts<3> kModeTexts{"Mode", {"selection", "afterSelection", "cursor"}};
inline constexpr RawTexts<8> kReasonTexts{"Reason",
                                          {"notTrusted", "targetGone", "targetChanged", "noSelection", "secureInput",
                                           "failed", "interrupted", "unsupportedSelection"}};

template <class Tag>
struct WriteOutcome {
    struct Ok {
        static constexpr auto members() { return json::decl::table(json::decl::literal("ok", true)); }
    };
    struct NotOk {
        enum class Reason {
            notTrusted,
            targetGone,
            targetChanged,
            noSelection,
            secureInput,
            failed,
            interrupted,
            unsupportedSelection,
        };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("ok", false), field<&NotOk::reason>("reason"));
        }
    };
    std::variant<Ok, NotOk> value;
    static constexpr json::UnionInfo unionInfo() { return {"WriteOutcome", "ok"}; }
};

}  // namespace text_write_calls

struct TextWriteParams {
    enum class Mode { selection, afterSelection, cursor };
    std::string target;  // any text: no pattern
    Mode mode{};
    std::string text;
    bool typing = false;
    bool animation = false;
    static constexpr auto members() {
        using namespace json::decl;
        using P = TextWriteParams;
        return table(field<&P::target>("target", Text{1, 128}), field<&P::mode>("mode"),
                     field<&P::text>("text", Text{1, 1000000}), field<&P::typing>("typing"),
                     field<&P::animation>("animation"));
    }
};

using TextWriteResult = text_write_calls::WriteOutcome<struct TextWriteResultTag>;

}  // namespace qel

template <>
struct qel::RawValues<qel::TextWriteParams::Mode> : qel::RawTable<qel::TextWriteParams::Mode, qel::text_write_calls::kModeTexts> {};
template <>
struct qel::RawValues<qel::TextWriteResult::NotOk::Reason>
    : qel::RawTable<qel::TextWriteResult::NotOk::Reason, qel::text_write_calls::kReasonTexts> {};

extern template struct qel::json::Codec<qel::TextWriteParams>;
extern template struct qel::json::Codec<qel::TextWriteResult>;
extern template struct qel::json::Codec<qel::TextWriteResult::Ok>;
extern template struct qel::json::Codec<qel::TextWriteResult::NotOk>;
