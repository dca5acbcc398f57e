/*
 * Instantiates the four codecs the header declares extern, so other units link against these
 * copies.
 */
#include "Bridge/Wire/ComputerAppCalls.h"

template struct qel::json::Codec<qel::ComputerListApplicationsResult>;
template struct qel::json::Codec<qel::ComputerListApplicationsResult::Application>;
template struct qel::json::Codec<qel::ComputerApplicationIconParams>;
template struct qel::json::Codec<qel::ComputerApplicationIconResult>;
