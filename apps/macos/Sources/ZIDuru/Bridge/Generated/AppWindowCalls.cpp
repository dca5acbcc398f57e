/*
 * Compiles decodeOutcome, decode and encode once for each record of the start-up, pinning,
 * placement, Dock and login calls. A record declared with QEL_RECORD_CODEC but given no instance
 * can leave its users with unresolved symbols.
 */
#include "Bridge/Generated/AppWindowCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::AppStartupParams);
QEL_RECORD_CODEC_INSTANCE(qel::AppStartupResult);
QEL_RECORD_CODEC_INSTANCE(qel::WindowSetPinnedParams);
QEL_RECORD_CODEC_INSTANCE(qel::WindowSetPinnedResult);
QEL_RECORD_CODEC_INSTANCE(qel::WindowSetPlacementParams);
QEL_RECORD_CODEC_INSTANCE(qel::WindowSetPlacementResult);
QEL_RECORD_CODEC_INSTANCE(qel::AppStateResult);
QEL_RECORD_CODEC_INSTANCE(qel::AppSetShowInDockParams);
QEL_RECORD_CODEC_INSTANCE(qel::AppSetShowInDockResult);
QEL_RECORD_CODEC_INSTANCE(qel::AppSetOpenAtLoginParams);
QEL_RECORD_CODEC_INSTANCE(qel::AppSetOpenAtLoginResult);
