#pragma once
// Writing a text into another application's text, over the selection, after it or at the cursor, in
// a target the page names; the outcome is success or one of eight refusal reasons. The twin call that
// writes into the focused element answers with a distinct type of the same shape (`WriteOutcome`).

#include <string>
#include <variant>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_TEXT_WRITE_MODE_CASES(X) X(selection, "selection") X(afterSelection, "afterSelection") X(cursor, "cursor")
#define QEL_TEXT_WRITE_REASON_CASES(X) \
    X(notTrusted, "notTrusted")        \
    X(targetGone, "targetGone")        \
    X(targetChanged, "targetChanged")  \
    X(noSelection, "noSelection")      \
    X(secureInput, "secureInput")      \
    X(failed, "failed")                \
    X(interrupted, "interrupted")      \
    X(unsupportedSelection, "unsupportedSelection")

namespace qel {

namespace text_write_calls {

template <class Tag>
struct WriteOutcome {
    struct Ok {
        static constexpr auto members() { return json::decl::table(json::decl::literal("ok", true)); }
    };
    struct NotOk {
        enum class Reason { QEL_TEXT_WRITE_REASON_CASES(QEL_RAW_CASE) };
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
    enum class Mode { QEL_TEXT_WRITE_MODE_CASES(QEL_RAW_CASE) };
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
struct qel::RawValues<qel::TextWriteParams::Mode> {
    QEL_RAW_MEMBERS(qel::TextWriteParams::Mode, "Mode", QEL_TEXT_WRITE_MODE_CASES)
};
template <>
struct qel::RawValues<qel::TextWriteResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::TextWriteResult::NotOk::Reason, "Reason", QEL_TEXT_WRITE_REASON_CASES)
};

extern template struct qel::json::Codec<qel::TextWriteParams>;
extern template struct qel::json::Codec<qel::TextWriteResult>;
extern template struct qel::json::Codec<qel::TextWriteResult::Ok>;
extern template struct qel::json::Codec<qel::TextWriteResult::NotOk>;
