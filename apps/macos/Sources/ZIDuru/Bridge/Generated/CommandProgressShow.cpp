/*
 * Compiles the codecs of the progress display's parameters, its State and the four records inside
 * State, each usable as a decoding root.
 */
#include "Bridge/Generated/CommandProgressShow.h"

QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressShowParams);
QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressShowParams::State);
QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressShowParams::State::Working);
QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressShowParams::State::Choose);
QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressShowParams::State::Compose);
QEL_RECORD_CODEC_INSTANCE(qel::CommandProgressShowParams::State::Notice);
