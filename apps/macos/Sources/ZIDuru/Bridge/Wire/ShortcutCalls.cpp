/*
 * Instantiates the codecs of the shortcut-set call's records once.
 */
#include "Bridge/Wire/ShortcutCalls.h"

template struct qel::json::Codec<qel::ShortcutsSetParams>;
template struct qel::json::Codec<qel::ShortcutsSetResult>;
