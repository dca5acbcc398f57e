#pragma once
// Large messages that test the decoder's bounds: a list far past its item limit, a text member far
// past its length bound, and a valid screenshot reply at the largest screenshot the wire allows.

#include <string>
#include <string_view>
#include <vector>

namespace bench {

struct LargeCase {
    std::string name;
    std::string type;  // the registered type it is decoded as
    std::string text;
    bool decodes;      // whether the decode ends in a value (else a decoding error)
};

std::vector<std::string_view> largeCaseNames();
LargeCase largeCase(std::string_view name);

}  // namespace bench
