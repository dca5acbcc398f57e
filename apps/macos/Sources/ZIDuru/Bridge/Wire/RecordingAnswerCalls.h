#pragma once
// The page's answer to a question the shell asked about a recording or a screenshot, and whether the
// panel modal is available.

#include <string>

#include "Bridge/Wire/BridgeRules.h"
#include "Bridge/Wire/RawTextTables.h"
#include "platform/json/Record.h"

namespace qel {

struct RecordingAnswerParams {
    enum class Source { recording, screenshot };
    enum class State { thinking, streaming, done, stopped, failed };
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

namespace recording_answer_calls {
inline constexpr RawTexts<2> kSourceTexts{"Source", {"recording", "screenshot"}};
inline constexpr RawTexts<5> kStateTexts{"State", {"thinking", "streaming", "done", "stopped", "failed"}};
}  // namespace recording_answer_calls

}  // namespace qel

template <>
struct qel::RawValues<qel::RecordingAnswerParams::Source>
    : qel::RawTable<qel::RecordingAnswerParams::Source, qel::recording_answer_calls::kSourceTexts> {};
template <>
struct qel::RawValues<qel::RecordingAnswerParams::State>
    : qel::RawTable<qel::RecordingAnswerParams::State, qel::recording_answer_calls::kStateTexts> {};

extern template struct qel::json::Codec<qel::RecordingAnswerParams>;
extern template struct qel::json::Codec<qel::PanelModalSetAvailableParams>;
