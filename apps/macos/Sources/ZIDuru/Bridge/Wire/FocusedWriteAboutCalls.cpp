/*
 * Holds the one explicit instantiation of each focused-write and about-box codec, matching the
 * extern declarations in the header.
 */
#include "Bridge/Wire/FocusedWriteAboutCalls.h"

template struct qel::json::Codec<qel::TextWriteFocusedParams>;
template struct qel::json::Codec<qel::TextWriteFocusedResult>;
template struct qel::json::Codec<qel::TextWriteFocusedResult::Ok>;
template struct qel::json::Codec<qel::TextWriteFocusedResult::NotOk>;
template struct qel::json::Codec<qel::AppAboutResult>;
