/*
 * Instantiates once the codecs of the text-write parameters, result and both outcomes.
 */
#include "Bridge/Wire/TextWriteCalls.h"

template struct qel::json::Codec<qel::TextWriteParams>;
template struct qel::json::Codec<qel::TextWriteResult>;
template struct qel::json::Codec<qel::TextWriteResult::Ok>;
template struct qel::json::Codec<qel::TextWriteResult::NotOk>;
