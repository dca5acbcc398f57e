#pragma once
// One line that tells how a decode ended, for the conformance tool and table tests:
//   {"ok":true,"value":<the value re-encoded by its own encoder>}
//   {"ok":false,"kind":"dataCorrupted","path":["a",0],"message":"..."}
// Compact, in that member order, non-ASCII as itself, "/" bare.

#include <exception>
#include <string>
#include <string_view>

#include "platform/json/DecodingError.h"
#include "platform/json/Record.h"

namespace qel::json {

std::string successLine(std::string_view encodedValue);
std::string failureLine(const DecodingError& error);
std::string encodingFailureLine(const EncodingError& error);

// Decodes `json` as T and re-encodes it with the record's own encoder.
template <class T>
std::string decodeOutcome(std::string_view json) {
    try {
        T value = decode<T>(json);
        return successLine(encode(value));
    } catch (const DecodingError& e) {
        return failureLine(e);
    } catch (const EncodingError& e) {
        return encodingFailureLine(e);
    }
}

}  // namespace qel::json
