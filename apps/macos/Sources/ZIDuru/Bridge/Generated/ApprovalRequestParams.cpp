#include "Bridge/Generated/ApprovalRequestParams.h"

QEL_RECORD_CODEC_INSTANCE(qel::ApprovalRequestParams);
