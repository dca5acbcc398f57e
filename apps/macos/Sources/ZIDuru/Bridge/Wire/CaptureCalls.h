#pragma once
// Capturing the selected text, and reading and writing the clipboard.

#include <string>
#include <variant>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_CAPTURE_NOT_OK_REASON_CASES(X) \
    X(notTrusted, "notTrusted")            \
    X(noSelection, "noSelection")          \
    X(tooLong, "tooLong")

namespace qel {

// The capture always takes the current selection; the record stores nothing.
struct CaptureParams {
    static constexpr auto members() { return json::decl::table(json::decl::literal("source", "selection")); }
};

struct CaptureResult {
    struct Ok {
        std::string text;
        std::string capturedAt;  // as text: only its length is checked
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("ok", true), field<&Ok::text>("text", Text{1, 100000}),
                         field<&Ok::capturedAt>("capturedAt", Text{0, 64}));
        }
    };
    struct NotOk {
        enum class Reason { QEL_CAPTURE_NOT_OK_REASON_CASES(QEL_RAW_CASE) };
        Reason reason;
        static constexpr auto members() {
            using namespace json::decl;
            return table(literal("ok", false), field<&NotOk::reason>("reason"));
        }
    };
    std::variant<Ok, NotOk> value;
    static constexpr json::UnionInfo unionInfo() { return {"CaptureResult", "ok"}; }
};

// Clipboard text read back has no length bound; text to be written has one.
struct ClipboardReadResult {
    std::string text;
    static constexpr auto members() { return json::decl::table(json::decl::field<&ClipboardReadResult::text>("text")); }
};

struct ClipboardWriteParams {
    std::string text;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&ClipboardWriteParams::text>("text", json::decl::Text{0, 1000000}));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::CaptureResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::CaptureResult::NotOk::Reason, "Reason", QEL_CAPTURE_NOT_OK_REASON_CASES)
};

extern template struct qel::json::Codec<qel::CaptureParams>;
extern template struct qel::json::Codec<qel::CaptureResult>;
extern template struct qel::json::Codec<qel::CaptureResult::Ok>;
extern template struct qel::json::Codec<qel::CaptureResult::NotOk>;
extern template struct qel::json::Codec<qel::ClipboardReadResult>;
extern template struct qel::json::Codec<qel::ClipboardWriteParams>;
