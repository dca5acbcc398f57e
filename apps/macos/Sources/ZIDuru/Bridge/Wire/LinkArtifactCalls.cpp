/*
 * Instantiates the link and artifact codecs that the header declares extern.
 */
#include "Bridge/Wire/LinkArtifactCalls.h"

template struct qel::json::Codec<qel::LinkOpenParams>;
template struct qel::json::Codec<qel::ArtifactParams>;
