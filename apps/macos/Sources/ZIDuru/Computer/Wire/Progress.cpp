/*
 * Builds progress reports and decides which of two is newer. A report leaves make only once
 * readsBack has accepted the filled record, so callers must handle an empty result. Sizes are
 * corrected as they are written, not when they are stored.
 */
#include "Computer/Wire/Progress.h"

#include <cmath>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/WireReadBack.h"

namespace qel {

namespace {

// What a size member may carry on the wire: a finite number of at least 0.
double wireSize(double value) { return std::isfinite(value) && value > 0 ? value : 0; }

}  // namespace

void ComputerGeometrySize::encodeJson(json::Writer& w) const {
    w.beginObject();
    // Writes a corrected copy through the member table: a width of -5 with a height of 40 goes out
    // as 0 and 40, while this record keeps -5.
    json::writeMembers(ComputerGeometrySize{wireSize(width), wireSize(height)}, w);
    w.endObject();
}

std::optional<ComputerProgressWire> ComputerProgressWire::make(
    std::string taskId, std::string runId, std::string operationId, std::string actionId, std::int64_t hostGeneration,
    std::int64_t seq, ComputerProgressPhase phase, std::optional<std::string> observationRefId,
    time::Instant validUntil, std::optional<ComputerStepKind> label, ComputerGeometryWire geometry) {
    ComputerProgressWire p;
    p.taskId = std::move(taskId);
    p.runId = std::move(runId);
    p.operationId = std::move(operationId);
    p.actionId = std::move(actionId);
    p.hostGeneration = hostGeneration;
    p.seq = seq;
    p.phase = phase;
    p.observationRefId = std::move(observationRefId);
    p.validUntil = ComputerWireCoding::timestamp(validUntil);
    p.label = label;
    p.geometry = std::move(geometry);
    if (!readsBack(p)) return std::nullopt;
    return p;
}

bool ComputerProgressWire::supersedes(const std::optional<ComputerProgressWire>& previous) const {
    if (!previous) return true;
    // The generation decides first: generation 3 with seq 0 replaces generation 2 with seq 900.
    if (hostGeneration != previous->hostGeneration) return hostGeneration > previous->hostGeneration;
    // An equal seq does not replace, so a repeat of the held report returns false. The ids are not
    // compared.
    return seq > previous->seq;
}

// The codecs of the records declared in the header, built here once.
template struct json::Codec<ComputerGeometryWire>;
template struct json::Codec<ComputerProgressWire>;

}  // namespace qel
