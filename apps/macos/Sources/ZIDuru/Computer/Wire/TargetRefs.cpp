/*
 * Builds a target reference by filling the record, shortening what may be shortened, and then
 * putting the result through its own encoder and decoder.
 */
#include "Computer/Wire/TargetRefs.h"

#include "Computer/Wire/WireClip.h"
#include "Computer/Wire/WireReadBack.h"

namespace qel {

std::optional<TargetRefWire> TargetRefWire::make(std::string id, std::string bindingId, std::int64_t bindingRevision,
                                                 std::int64_t hostGeneration, ComputerEngineID engine,
                                                 std::int64_t engineGeneration, std::optional<Browser> browser,
                                                 std::optional<Native> native,
                                                 std::optional<std::vector<TargetCapabilityWire>> capabilities) {
    TargetRefWire ref;
    ref.id = std::move(id);
    ref.bindingId = std::move(bindingId);
    ref.bindingRevision = bindingRevision;
    ref.hostGeneration = hostGeneration;
    ref.engine = engine;
    ref.engineGeneration = engineGeneration;
    ref.browser = std::move(browser);
    ref.native = std::move(native);
    if (ref.native) ref.native->processStart = wireClipped(ref.native->processStart, Native::maxProcessStart);
    keepFirst(capabilities, ComputerWireLimits::maxTargetCapabilities);
    ref.capabilities = std::move(capabilities);
    // The rules stay in members() instead of being repeated here: a bindingRevision of 0 misses
    // the range starting at 1, so the answer is nothing. Clipping must come first, or a process
    // start of 65 letters would be refused instead of cut to 64.
    if (!readsBack(ref)) return std::nullopt;
    return ref;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<TargetRefWire>;

}  // namespace qel
