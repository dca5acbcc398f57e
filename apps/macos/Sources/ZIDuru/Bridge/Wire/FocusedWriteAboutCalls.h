/*
 * Describes these records through constexpr member tables, which pair each C++ member with its
 * JSON name and limits for the codecs to work from. The write's mode and reason lists and its
 * outcome type come from TextWriteCalls.h, so a change there reaches this call too.
 */
#pragma once
// Writing a text into the focused element (the twin of the targeted text write, without a target),
// and what the about box shows.

#include <string>

#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"
#include "Bridge/Wire/TextWriteCalls.h"

namespace qel {

// The text must hold at least 1 and at most 1000000 units of length, so a request to write an
// empty text does not decode.
struct TextWriteFocusedParams {
    enum class Mode { QEL_TEXT_WRITE_MODE_CASES(QEL_RAW_CASE) };
    Mode mode{};
    std::string text;
    bool typing = false;
    bool animation = false;
    static constexpr auto members() {
        using namespace json::decl;
        using P = TextWriteFocusedParams;
        return table(field<&P::mode>("mode"), field<&P::text>("text", Text{1, 1000000}), field<&P::typing>("typing"),
                     field<&P::animation>("animation"));
    }
};

using TextWriteFocusedResult = text_write_calls::WriteOutcome<struct TextWriteFocusedResultTag>;

// Both texts have a minimum length of 0, so an empty version or build is still a valid answer.
struct AppAboutResult {
    std::string version;  // may be empty
    std::string build;    // may be empty
    bool updates = false;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&AppAboutResult::version>("version", Text{0, 64}),
                     field<&AppAboutResult::build>("build", Text{0, 64}), field<&AppAboutResult::updates>("updates"));
    }
};

}  // namespace qel

// Mode is nested, hence a type of its own even though its list is shared, and needs its own raw
// texts.
template <>
struct qel::RawValues<qel::TextWriteFocusedParams::Mode> {
    QEL_RAW_MEMBERS(qel::TextWriteFocusedParams::Mode, "Mode", QEL_TEXT_WRITE_MODE_CASES)
};
template <>
struct qel::RawValues<qel::TextWriteFocusedResult::NotOk::Reason> {
    QEL_RAW_MEMBERS(qel::TextWriteFocusedResult::NotOk::Reason, "Reason", QEL_TEXT_WRITE_REASON_CASES)
};

extern template struct qel::json::Codec<qel::TextWriteFocusedParams>;
extern template struct qel::json::Codec<qel::TextWriteFocusedResult>;
extern template struct qel::json::Codec<qel::TextWriteFocusedResult::Ok>;
extern template struct qel::json::Codec<qel::TextWriteFocusedResult::NotOk>;
extern template struct qel::json::Codec<qel::AppAboutResult>;
