/*
 * Compiles the codecs for setting command options and hiding command progress.
 */
#include "Bridge/Generated/CommandOptionsCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressHideParams);
QEL_RECORD_CODEC_INSTANCE(qel::CommandOptionsSetParams);
QEL_RECORD_CODEC_INSTANCE(qel::CommandOptionsSetParams::Command);
