/*
 * Describes the card message as nested records, each with a members() table that ties its fields
 * to JSON names and limits for the codecs. The state is a variant whose alternatives each carry a
 * different literal "phase", and that text decides which record is read.
 */
#pragma once
// Showing or updating the progress card of a running command: the card's target and one of five
// states (working, choose, compose, notice, answer), chosen by "phase".

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Bridge/Wire/CommandAnswerRecords.h"
#include "Bridge/Wire/CommandOptions.h"
#include "platform/json/Record.h"

namespace qel {

namespace command_progress {
// Shared by Working, Choose and Compose. Answer spells out the same 1 to 200 in its own table, so
// a change here does not reach it.
inline constexpr json::decl::Text kCommand{1, 200};
}

struct CommandProgressShowParams {
    struct State {
        struct Working {
            std::string command;
            // Either absent or at least one character long; an empty text is outside the limits.
            std::optional<std::string> summary;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("phase", "working"), field<&Working::command>("command", command_progress::kCommand),
                             field<&Working::summary>("summary", Text{1, 200}));
            }
        };
        struct Choose {
            std::string command;
            // May be empty, in which case the card still carries the output choice.
            std::vector<CommandOption> options;
            CommandOutputOption output;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("phase", "choose"), field<&Choose::command>("command", command_progress::kCommand),
                             field<&Choose::options>("options", Items{0, 20}), field<&Choose::output>("output"));
            }
        };
        struct Compose {
            std::string command;
            bool attach;  // files may be attached to the text
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("phase", "compose"),
                             field<&Compose::command>("command", command_progress::kCommand),
                             field<&Compose::attach>("attach"));
            }
        };
        struct Notice {
            std::string message;
            static constexpr auto members() {
                using namespace json::decl;
                return table(literal("phase", "notice"), field<&Notice::message>("message", Text{1, 500}));
            }
        };
        using Answer = command_answer::Answer;
        // A default-constructed State holds Working, the first alternative, so reordering the list
        // changes that default.
        std::variant<Working, Choose, Compose, Notice, Answer> value;
        // The member named here must be the one each alternative declares as its literal: "phase"
        // with "notice" selects Notice, for example. A new state needs a phase text of its own.
        static constexpr json::UnionInfo unionInfo() { return {"State", "phase"}; }
    };
    // Has the same limits, 1 to 128, as the target in CommandProgressHideParams, so a target
    // accepted here also fits the message that hides the card.
    std::string target;  // names the card, here and when it is hidden
    State state;
    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&CommandProgressShowParams::target>("target", Text{1, 128}),
                     field<&CommandProgressShowParams::state>("state"));
    }
};

}  // namespace qel

// Keeps files that include this header from instantiating these codecs themselves; each line needs
// its counterpart in CommandProgressShow.cpp, or linking fails where the codec is used.
extern template struct qel::json::Codec<qel::CommandProgressShowParams>;
extern template struct qel::json::Codec<qel::CommandProgressShowParams::State>;
extern template struct qel::json::Codec<qel::CommandProgressShowParams::State::Working>;
extern template struct qel::json::Codec<qel::CommandProgressShowParams::State::Choose>;
extern template struct qel::json::Codec<qel::CommandProgressShowParams::State::Compose>;
extern template struct qel::json::Codec<qel::CommandProgressShowParams::State::Notice>;
