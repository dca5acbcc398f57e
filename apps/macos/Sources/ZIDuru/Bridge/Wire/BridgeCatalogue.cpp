/*
 * Instantiates the call, post and event unions once, and defines stateKey, the event key that
 * tells one user app's state from another's.
 */
#include "Bridge/Wire/BridgeCatalogue.h"

#include "Bridge/Wire/CatalogueDefinitions.h"

namespace qel::bridge_catalogue {

// A row added or dropped stops the build until the count here is changed to match.
static_assert(kCallCount == 76 && kPostCount == 20 && kEventCount == 34);

template <class Case>
std::string Union<Case>::stateKey() const
    requires std::same_as<Case, NativeEventCase>
{
    // With appId "notes" the key is the event's name, a colon and "notes", so states of two apps
    // get different keys.
    if (const auto* state = get<NativeEventCase::userAppState>()) return std::string(name()) + ":" + state->appId;
    return std::string(name());
}

}  // namespace qel::bridge_catalogue

QEL_CATALOGUE_INSTANTIATE(qel::NativeCallCase)
QEL_CATALOGUE_INSTANTIATE(qel::NativePostCase)
QEL_CATALOGUE_INSTANTIATE(qel::NativeEventCase)

template std::string qel::bridge_catalogue::Union<qel::NativeEventCase>::stateKey() const;
