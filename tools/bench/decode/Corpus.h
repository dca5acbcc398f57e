#pragma once
// A deterministic corpus of varied messages, each with the decoder of its record type.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Registry/Registry.h"

namespace bench {

struct Message {
    std::string text;
    qel::registry::DecodeOnly decode;  // the registered type's strict decode, result discarded
};

// The strict decode of a registered type, by its name; exits the program for an unknown name.
qel::registry::DecodeOnly decoderOf(std::string_view type);

// At least `count` messages; the same corpus for the same count.
std::vector<Message> bridgeCorpus(std::size_t count);
std::vector<Message> computerCorpus(std::size_t count);

}  // namespace bench
