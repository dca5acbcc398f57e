#pragma once
// Whether a built record would pass its own strict decoder: the builders that cannot mend every value
// answer nothing rather than a record the other side refuses.

#include "platform/json/DecodingError.h"
#include "platform/json/Record.h"

namespace qel {

template <class T>
bool readsBack(const T& value) {
    try {
        (void)json::decode<T>(json::encode(value));
        return true;
    } catch (const json::DecodingError&) {
        return false;
    } catch (const json::EncodingError&) {
        return false;
    }
}

}  // namespace qel
