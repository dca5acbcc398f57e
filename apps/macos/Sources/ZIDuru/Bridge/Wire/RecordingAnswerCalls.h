#pragma once
// The page's answer to a question the shell asked about a recording or a screenshot, and whether the
// panel modal is available.

#include <string>

#include "Bridge/Wire/BridgeRules.h"
#include "platform/enums/RawValues.h"
#include "platform/json/Record.h"

// Each enumeration and its raw texts, from one list: X(case, "text").
#define QEL_RECORDING_ANSWER_SOURCE_CASES(X) X(recording, "recording") X(screenshot, "screenshot")
#define QEL_RECORDING_ANSWER_STATE_CASES(X) \
    X(thinking, "thinking")                 \
    X(streaming, "streaming")               \
    X(done, "done")                         \
    X(stopped, "stopped")                   \
    X(failed, "failed")

namespace qel {

struct RecordingAnswerParams {
    enum class Source { QEL_RECORDING_ANSWER_SOURCE_CASES(QEL_RAW_CASE) };
    enum class State { QEL_RECORDING_ANSWER_STATE_CASES(QEL_RAW_CASE) };
    std::string askId;  // as the question named it
    Source source{};
    State state{};
    std::string text;  // the answer so far
    static constexpr auto members() {
        using namespace json::decl;
        using P = RecordingAnswerParams;
        return table(field<&P::askId>("askId", bridge_rules::kIdentifier), field<&P::source>("source"),
                     field<&P::state>("state"), field<&P::text>("text", Text{0, 1000000}));
    }
};

struct PanelModalSetAvailableParams {
    bool available = false;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&PanelModalSetAvailableParams::available>("available"));
    }
};

}  // namespace qel

template <>
struct qel::RawValues<qel::RecordingAnswerParams::Source> {
    QEL_RAW_MEMBERS(qel::RecordingAnswerParams::Source, "Source", QEL_RECORDING_ANSWER_SOURCE_CASES)
};
template <>
struct qel::RawValues<qel::RecordingAnswerParams::State> {
    QEL_RAW_MEMBERS(qel::RecordingAnswerParams::State, "State", QEL_RECORDING_ANSWER_STATE_CASES)
};

extern template struct qel::json::Codec<qel::RecordingAnswerParams>;
extern template struct qel::json::Codec<qel::PanelModalSetAvailableParams>;
