/*
 * Instantiates the codecs the header declares extern. A line added there without its partner here
 * can leave users with an unresolved symbol.
 */
#include "Bridge/Wire/ComputerAuthorizeCalls.h"

template struct qel::json::Codec<qel::ComputerOpenProfileParams>;
template struct qel::json::Codec<qel::ComputerAuthorizeAutomationParams>;
template struct qel::json::Codec<qel::ComputerAuthorizeAutomationResult>;
template struct qel::json::Codec<qel::ComputerAuthorizeAutomationResult::Approved>;
template struct qel::json::Codec<qel::ComputerAuthorizeAutomationResult::NotApproved>;
