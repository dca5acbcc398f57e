#pragma once
// The page's progress on its answer to a captured-text run: how far it is, where the output goes, the
// answer so far, its annotation instructions, and, when offered, a review block and a draft.

#include <optional>
#include <string>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/CaptureTextResult.h"
#include "Bridge/Wire/CommandAnswerRecords.h"
#include "Bridge/Wire/CommandOptions.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_CAPTURE_TEXT_PROGRESS_STATE_CASES(X) \
    X(thinking, "thinking")                      \
    X(streaming, "streaming")                    \
    X(done, "done")                              \
    X(stopped, "stopped")                        \
    X(failed, "failed")

namespace qel {

struct CaptureTextProgressParams {
    enum class State { QEL_CAPTURE_TEXT_PROGRESS_STATE_CASES(QEL_RAW_CASE) };
    using Review = command_answer::AnswerReview<struct CaptureTextProgressReviewTag>;
    struct Draft {
        std::string text;
        std::optional<CaptureTextResult> result;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Draft::text>("text", Text{0, 1000000}), field<&Draft::result>("result"));
        }
    };
    std::string runId;
    State state{};
    CommandOutputAction output{};
    std::string text;
    std::optional<CaptureTextResult> result;
    bool awaitsApply = false;  // the result waits for the person to apply it
    std::optional<Review> review;
    std::optional<Draft> draft;
    static constexpr auto members() {
        using namespace json::decl;
        using P = CaptureTextProgressParams;
        return table(field<&P::runId>("runId", bridge_rules::kIdentifier), field<&P::state>("state"),
                     field<&P::output>("output"), field<&P::text>("text", Text{0, 1000000}),
                     field<&P::result>("result"), field<&P::awaitsApply>("awaitsApply"), field<&P::review>("review"),
                     field<&P::draft>("draft"));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::CaptureTextProgressParams::State> {
    QEL_RAW_MEMBERS(qel::CaptureTextProgressParams::State, "State", QEL_CAPTURE_TEXT_PROGRESS_STATE_CASES)
};
template <>
struct qel::RawValues<qel::CaptureTextProgressParams::Review::Change::Kind> {
    QEL_RAW_MEMBERS(qel::CaptureTextProgressParams::Review::Change::Kind, "Kind", QEL_COMMAND_ANSWER_CHANGE_KIND_CASES)
};
template <>
struct qel::RawValues<qel::CaptureTextProgressParams::Review::Pending> {
    QEL_RAW_MEMBERS(qel::CaptureTextProgressParams::Review::Pending, "Pending", QEL_COMMAND_ANSWER_PENDING_CASES)
};

extern template struct qel::json::Codec<qel::CaptureTextProgressParams>;
extern template struct qel::json::Codec<qel::CaptureTextProgressParams::Review>;
extern template struct qel::json::Codec<qel::CaptureTextProgressParams::Review::Change>;
extern template struct qel::json::Codec<qel::CaptureTextProgressParams::Draft>;
