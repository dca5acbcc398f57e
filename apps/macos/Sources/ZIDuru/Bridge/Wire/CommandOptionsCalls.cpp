/*
 * Builds the codecs for hiding cards and setting command options once.
 */
#include "Bridge/Wire/CommandOptionsCalls.h"

template struct qel::json::Codec<qel::CommandProgressHideParams>;
template struct qel::json::Codec<qel::CommandOptionsSetParams>;
template struct qel::json::Codec<qel::CommandOptionsSetParams::Command>;
