/*
 * Instantiates the whole Codec struct of the approval request's parameters once.
 */
#include "Bridge/Generated/ApprovalRequestParams.h"

template struct qel::json::Codec<qel::ApprovalRequestParams>;
