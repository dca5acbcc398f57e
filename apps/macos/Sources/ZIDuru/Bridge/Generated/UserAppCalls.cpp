/*
 * Compiles the codecs for opening, closing, pinning, unpinning, previewing and clearing user apps,
 * and for opening a view. Of these calls only the widget preview has a result here.
 */
#include "Bridge/Generated/UserAppCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::UserAppOpenParams);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppCloseParams);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppUnpinParams);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppWidgetPreviewParams);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppWidgetPreviewResult);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppClearDataParams);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppPinParams);
QEL_RECORD_CODEC_INSTANCE(qel::UserAppPinParams::Widget);
QEL_RECORD_CODEC_INSTANCE(qel::ViewOpenParams);
