/*
 * Compiles the codecs for setting shortcuts and the call's result.
 */
#include "Bridge/Generated/ShortcutCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ShortcutsSetParams);
QEL_RECORD_CODEC_INSTANCE(qel::ShortcutsSetResult);
