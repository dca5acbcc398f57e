#pragma once
// Encoding that the reader takes back. Constructors and encoders write whatever a record holds, also
// what its own strict decoder refuses (an empty captured text, a 65-character version), and a peer
// that reads strictly drops such a message whole. Encoding through here decodes the output with the
// record's own decoder and hands back its refusal instead of the text, so the sender can answer with
// an error it chose rather than a message the other side throws away.
//
// Values JSON cannot hold (NaN, infinities) still fail in the writer with EncodingError.

#include <optional>
#include <string>

#include "platform/json/DecodingError.h"
#include "platform/json/Record.h"
#include "platform/json/Writer.h"

namespace qel::json {

struct CheckedText {
    std::string text;                      // the encoding; empty when refused
    std::optional<DecodingError> refusal;  // what the record's decoder said of the encoding
    bool ok() const { return !refusal; }
};

template <class T>
CheckedText encodeChecked(const T& value, WriterOptions options = {}) {
    CheckedText out{encode(value, options), std::nullopt};
    try {
        (void)decode<T>(out.text);
    } catch (const DecodingError& refusal) {
        out.refusal = refusal;
        out.text.clear();
    }
    return out;
}

}  // namespace qel::json
