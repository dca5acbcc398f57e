/*
 * Adds the host side's journal, observation, operation and frame types to the registry, where each
 * can be decoded alone by name.
 */
#include "Computer/ActionJournal.h"
#include "Computer/Wire/ComputerFrames.h"
#include "Computer/Wire/ExecutionEnvelope.h"
#include "Computer/Wire/HostReply.h"
#include "Computer/Wire/HostOperations.h"
#include "Computer/Wire/Observations.h"
#include "Registry/Registry.h"

namespace qel::registry {

void registerComputerHost(Registry& r) {
    using namespace qel;
    r.add<HostJournalEntry>("HostJournalEntry");
    r.add<UnsettledMarker>("UnsettledMarker");

    r.add<ObservationWire>("ObservationWire");
    r.add<ObservationWire::Screenshot>("ObservationWire.Screenshot");
    r.add<ObservationRefWire>("ObservationRefWire");
    r.add<ObservationElementWire>("ObservationElementWire");
    // Only the nested Include and Region are added here, not ObserveOperationWire itself; an outer
    // type gets no entry from its nested ones.
    r.add<ObserveOperationWire::Include>("ObserveOperationWire.Include");
    r.add<ObserveOperationWire::Region>("ObserveOperationWire.Region");

    r.add<HostOperationWire>("HostOperationWire");
    r.add<ExecutionEnvelopeWire>("ExecutionEnvelopeWire");
    r.add<HostRequestWire>("HostRequestWire");
    r.add<HostReplyValueWire::Unavailable>("HostReplyValueWire.Unavailable");
    // frameOutcome decodes these same two types but picks between them by the document's "type";
    // here the caller picks by entry name.
    r.add<ComputerServiceFrames::Request>("ComputerServiceFrames.Request");
    r.add<ComputerServiceFrames::Cancel>("ComputerServiceFrames.Cancel");
}

}  // namespace qel::registry
