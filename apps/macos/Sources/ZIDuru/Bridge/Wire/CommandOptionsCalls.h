#pragma once
// Hiding a command's progress card, and handing the shell every command with its options and output
// choice. Command ids may repeat: the catalog the shell builds keeps the first.

#include <string>
#include <vector>

#include "Bridge/Wire/CommandOptions.h"
#include "platform/json/Record.h"

namespace qel {

struct CommandProgressHideParams {
    std::string target;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&CommandProgressHideParams::target>("target", json::decl::Text{1, 128}));
    }
};

struct CommandOptionsSetParams {
    struct Command {
        std::string id;  // any text: no pattern
        std::string name;
        std::vector<CommandOption> options;
        CommandOutputOption output;
        static constexpr auto members() {
            using namespace json::decl;
            return table(field<&Command::id>("id", Text{1, 128}), field<&Command::name>("name", Text{1, 256}),
                         field<&Command::options>("options", Items{0, 20}), field<&Command::output>("output"));
        }
    };
    std::vector<Command> commands;
    static constexpr auto members() {
        return json::decl::table(json::decl::field<&CommandOptionsSetParams::commands>("commands", json::decl::Items{0, 512}));
    }
};

}  // namespace qel

extern template struct qel::json::Codec<qel::CommandProgressHideParams>;
extern template struct qel::json::Codec<qel::CommandOptionsSetParams>;
extern template struct qel::json::Codec<qel::CommandOptionsSetParams::Command>;
