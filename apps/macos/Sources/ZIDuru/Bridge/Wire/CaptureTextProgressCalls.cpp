/*
 * Builds the JSON codecs of the captured-text progress records once, answering the extern template
 * declarations in the header.
 */
#include "Bridge/Wire/CaptureTextProgressCalls.h"

template struct qel::json::Codec<qel::CaptureTextProgressParams>;
template struct qel::json::Codec<qel::CaptureTextProgressParams::Review>;
template struct qel::json::Codec<qel::CaptureTextProgressParams::Review::Change>;
template struct qel::json::Codec<qel::CaptureTextProgressParams::Draft>;
