/*
 * Instantiates here the codecs the header declares extern, so files that include it need not.
 */
#include "UserApps/Wire/UserAppMessage.h"

#include "Bridge/Wire/CatalogueDefinitions.h"

QEL_CATALOGUE_INSTANTIATE(qel::UserAppCallCase)
QEL_CATALOGUE_INSTANTIATE(qel::UserAppPostCase)

namespace qel {

template struct json::Codec<UserAppCall>;
template struct json::Codec<UserAppPost>;
template struct json::Codec<UserAppMessage>;

}  // namespace qel
