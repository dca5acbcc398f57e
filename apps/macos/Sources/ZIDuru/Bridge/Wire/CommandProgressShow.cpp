/*
 * Builds the codecs of the card message, its state union and four states; the codec of Answer is
 * built in CommandAnswerRecords.cpp.
 */
#include "Bridge/Wire/CommandProgressShow.h"

template struct qel::json::Codec<qel::CommandProgressShowParams>;
template struct qel::json::Codec<qel::CommandProgressShowParams::State>;
template struct qel::json::Codec<qel::CommandProgressShowParams::State::Working>;
template struct qel::json::Codec<qel::CommandProgressShowParams::State::Choose>;
template struct qel::json::Codec<qel::CommandProgressShowParams::State::Compose>;
template struct qel::json::Codec<qel::CommandProgressShowParams::State::Notice>;
