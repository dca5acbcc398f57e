#pragma once
// The page's progress on its answer to a captured-text run: how far it is, where the output goes, the
// answer so far, its annotation instructions, and, when offered, a review block and a draft.

#include <optional>
#include <string>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/CaptureTextResult.h"
#include "Bridge/Wire/CommandAnswerRecords.h"
#include "Bridge/Wire/CommandOptions.h"
#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

struct CaptureTextProgressParams {
    enum class State { thinking, streaming, done, stopped, failed };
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

inline constexpr RawTexts<5> kCaptureTextProgressStateTexts{"State",
                                                            {"thinking", "streaming", "done", "stopped", "failed"}};

}  // namespace qel

template <>
struct qel::RawValues<qel::CaptureTextProgressParams::State>
    : qel::RawTable<qel::CaptureTextProgressParams::State, qel::kCaptureTextProgressStateTexts> {};
template <>
struct qel::RawValues<qel::CaptureTextProgressParams::Review::Change::Kind>
    : qel::RawTable<qel::CaptureTextProgressParams::Review::Change::Kind, qel::command_answer::kChangeKindTexts> {};
template <>
struct qel::RawValues<qel::CaptureTextProgressParams::Review::Pending>
    : qel::RawTable<qel::CaptureTextProgressParams::Review::Pending, qel::command_answer::kPendingTexts> {};

extern template struct qel::json::Codec<qel::CaptureTextProgressParams>;
extern template struct qel::json::Codec<qel::CaptureTextProgressParams::Review>;
extern template struct qel::json::Codec<qel::CaptureTextProgressParams::Review::Change>;
extern template struct qel::json::Codec<qel::CaptureTextProgressParams::Draft>;
