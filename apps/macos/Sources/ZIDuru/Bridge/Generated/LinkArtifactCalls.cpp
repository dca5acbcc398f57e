/*
 * Compiles the codecs of the link-opening and artifact parameters.
 */
#include "Bridge/Generated/LinkArtifactCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::LinkOpenParams);
QEL_RECORD_CODEC_INSTANCE(qel::ArtifactParams);
