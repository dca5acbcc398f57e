/*
 * Instantiates the approval parameters' codec, which the header declares extern.
 */
#include "Bridge/Wire/ApprovalRequestParams.h"

template struct qel::json::Codec<qel::ApprovalRequestParams>;
