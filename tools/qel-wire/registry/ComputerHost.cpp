/*
 * Makes the host's journal entry and unsettled marker decodable by name.
 */
#include "Computer/ActionJournal.h"
#include "Registry.h"

namespace qelwire {

void registerComputerHost(Registry& r) {
    r.add<qel::HostJournalEntry>("HostJournalEntry");
    r.add<qel::UnsettledMarker>("UnsettledMarker");
}

}  // namespace qelwire
