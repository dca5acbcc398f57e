#pragma once
// ICU takes int32_t lengths; texts beyond that cannot come from our readers, but must not wrap.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace qel::text::internal {

inline bool fitsIcuLength(std::size_t n) {
    return n <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

}  // namespace qel::text::internal
