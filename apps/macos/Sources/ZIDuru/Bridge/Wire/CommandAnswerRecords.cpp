/*
 * Builds the codecs of the answer, its review and a change once.
 */
#include "Bridge/Wire/CommandAnswerRecords.h"

template struct qel::json::Codec<qel::command_answer::Answer>;
template struct qel::json::Codec<qel::command_answer::Answer::Review>;
template struct qel::json::Codec<qel::command_answer::Answer::Review::Change>;
