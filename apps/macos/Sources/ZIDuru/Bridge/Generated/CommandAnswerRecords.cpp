/*
 * Compiles the codecs of a command's answer, its Review and Change.
 */
#include "Bridge/Generated/CommandAnswerRecords.h"

QEL_RECORD_CODEC_INSTANCE(qel::command_answer::Answer);
QEL_RECORD_CODEC_INSTANCE(qel::command_answer::Answer::Review);
QEL_RECORD_CODEC_INSTANCE(qel::command_answer::Answer::Review::Change);
