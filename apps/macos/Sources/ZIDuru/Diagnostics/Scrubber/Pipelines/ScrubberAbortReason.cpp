#include "Diagnostics/Scrubber/Pipelines/ScrubberAbortReason.h"

namespace qel {

const char* ScrubberAbort::what() const noexcept {
    // Raw texts are string literals, so their data is NUL-terminated.
    return rawValue(reason_).data();
}

}  // namespace qel
