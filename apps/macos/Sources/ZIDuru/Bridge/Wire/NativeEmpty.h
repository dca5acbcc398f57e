#pragma once
// The record with no members: parameters of the calls that take none and payload of the events that
// carry none. Reads only {} and writes {}.

#include "Bridge/BridgeCoding.h"

namespace qel {

struct NativeEmpty {
    static constexpr auto members() { return json::decl::table(); }
};
extern template struct json::Codec<NativeEmpty>;

}  // namespace qel
