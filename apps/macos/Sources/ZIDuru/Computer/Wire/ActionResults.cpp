/*
 * Builds result records that fit the limits their member tables declare, so that one oversized
 * text or list does not make a whole result unreadable. The constructor of ActionResultWire passes
 * its items through their own builders again, whoever made them. The status record then checks a
 * journalled result by encoding and strictly decoding it before reporting the action as settled.
 */
#include "Computer/Wire/ActionResults.h"

#include <algorithm>

#include "Computer/ActionJournal.h"
#include "Computer/Wire/WireClip.h"

namespace qel {

ComputerEvidenceWire::ComputerEvidenceWire(Kind kind, std::string_view summary, std::optional<std::string> resourceId)
    : kind(kind), summary(wireClipped(summary, maxSummary)) {
    if (resourceId && ComputerWireKind::matches(*resourceId, ComputerWireKind::identifier)) {
        this->resourceId = std::move(resourceId);
    }
}

// Name and type can be shortened without harm, but a path is kept whole or refused, since a cut
// path would name another file. The checks come after the mending, so they judge the values that
// would be written.
std::optional<ComputerDownloadWire> ComputerDownloadWire::make(std::string_view name, std::string path,
                                                               std::int64_t bytes, std::optional<std::string_view> mime) {
    ComputerDownloadWire d;
    d.name = wireClipped(name, maxName);
    d.path = std::move(path);
    d.bytes = std::max<std::int64_t>(bytes, 0);
    if (mime && !mime->empty()) d.mime = wireClipped(*mime, maxName);
    if (d.name.empty() || !ComputerWireKind::matches(d.path, ComputerWireKind::absolutePath)) return std::nullopt;
    return d;
}

// The parameters share the members' names, so the body needs this-> to reach the member; a bare
// name there is the parameter.
ActionResultWire::ActionResultWire(std::string actionId, Dispatch dispatch, Effect effect, std::int64_t completedSteps,
                                   std::optional<std::int64_t> stoppedAt, std::optional<ComputerErrorWire> error,
                                   std::vector<ComputerEvidenceWire> evidence, Retry retry,
                                   std::optional<std::string> invalidated, std::optional<ComputerDelivery> delivery,
                                   std::optional<Route> route, std::vector<ComputerDisturbanceWire> disturbances,
                                   std::vector<ComputerDownloadWire> downloads)
    : actionId(std::move(actionId)),
      dispatch(dispatch),
      effect(effect),
      completedSteps(std::clamp<std::int64_t>(completedSteps, 0, ComputerWireLimits::maxSteps)),
      retry(retry),
      delivery(delivery),
      route(route) {
    // An index, so its top is one below that of the count: 12 becomes 11, while a completedSteps
    // of 12 stays.
    if (stoppedAt) this->stoppedAt = std::clamp<std::int64_t>(*stoppedAt, 0, ComputerWireLimits::maxSteps - 1);
    if (error) {
        // Items built elsewhere are mended the way their own builders mend them.
        this->error = ComputerErrorWire(error->code, error->message, error->reason);
    }
    // Cutting before rebuilding loses nothing here, because an evidence item is always kept, at
    // worst without its resource id.
    keepFirst(evidence, ComputerWireLimits::maxEvidence);
    this->evidence.reserve(evidence.size());
    for (auto& e : evidence) this->evidence.emplace_back(e.kind, e.summary, std::move(e.resourceId));
    if (invalidated) this->invalidated = wireClipped(*invalidated, maxInvalidated);
    keepFirst(disturbances, ComputerWireLimits::maxDisturbances);
    // The optional is filled only for a non-empty list, so an empty one stays absent.
    if (!disturbances.empty()) {
        auto& kept = this->disturbances.emplace();
        for (auto& d : disturbances) kept.emplace_back(d.kind, d.attribution, d.repaired, std::move(d.detail));
    }
    // Downloads can be refused, so the cap counts mended ones: of 7 with 2 refused, the other 5
    // are all kept.
    std::vector<ComputerDownloadWire> mended;
    for (const auto& d : downloads) {
        if (static_cast<std::int64_t>(mended.size()) == ComputerWireLimits::maxDownloads) break;
        if (auto m = ComputerDownloadWire::make(d.name, d.path, d.bytes, d.mime)) mended.push_back(std::move(*m));
    }
    if (!mended.empty()) this->downloads = std::move(mended);
}

HostActionRecordWire::HostActionRecordWire(const HostJournalEntry& entry)
    : actionId(entry.actionId),
      runId(entry.runId),
      operationId(entry.operationId),
      hostGeneration(entry.hostGeneration),
      at(entry.at) {
    // Stays empty when the entry has no result or its result fails to encode or decode, and the
    // settled case below depends on that.
    std::optional<ActionResultWire> stored;
    if (entry.result) {
        // Through JSON text and the strict decoder: a stored result that no longer reads is no result.
        try {
            stored = json::decode<ActionResultWire>(json::encode(*entry.result));
        } catch (const json::DecodingError&) {
        } catch (const json::EncodingError&) {
        }
    }
    // A result is attached only in the settled case; one stored with an entry in another phase is
    // not reported.
    switch (entry.phase) {
    case OperationPhase::intent: phase = ComputerActionPhase::intent; break;
    case OperationPhase::dispatched:
    case OperationPhase::unknown: phase = ComputerActionPhase::dispatched; break;
    case OperationPhase::settled:
        // Falling back to dispatched keeps the rule that a settled record carries a result, and
        // still tells the caller that input may have gone out.
        phase = stored ? ComputerActionPhase::settled : ComputerActionPhase::dispatched;
        if (stored) result = std::move(stored);
        break;
    }
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerEvidenceWire>;
template struct json::Codec<ComputerDownloadWire>;
template struct json::Codec<ActionResultWire>;
template struct json::Codec<HostActionRecordWire>;

}  // namespace qel
