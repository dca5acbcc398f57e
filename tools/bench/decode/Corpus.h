#pragma once
// A deterministic corpus of varied messages, each with the decoder of its record type.

#include <functional>
#include <random>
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

// A word of min to max letters, digits, "_" and "-".
std::string word(std::mt19937_64& rng, std::size_t min, std::size_t max);

// At least `count` messages; the same corpus for the same count.
std::vector<Message> bridgeCorpus(std::size_t count);
std::vector<Message> computerCorpus(std::size_t count);
// The parameters and result of every bridge call, and the two largest call messages.
std::vector<Message> bridgeCallCorpus(std::size_t count);
Message largestFileSave();
Message largestCommandOptions();

}  // namespace bench
