// The codecs of the records in CommandOptions.h, built once here, and the option lookups.
#include "Bridge/Wire/CommandOptions.h"

#include <algorithm>

namespace qel {

const std::string& CommandOption::key() const {
    return std::visit([](const auto& o) -> const std::string& { return o.key; }, value);
}

const CommandOption* CommandOption::find(const std::vector<CommandOption>& list, std::string_view key) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const CommandOption& o) { return o.key() == key; });
    return found == list.end() ? nullptr : &*found;
}

template struct json::Codec<CommandOption>;
template struct json::Codec<CommandArguments>;
template struct json::Codec<CommandOutputOption>;

}  // namespace qel
