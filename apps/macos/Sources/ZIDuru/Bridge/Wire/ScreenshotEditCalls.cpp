/*
 * Instantiates here, once, the codecs that the header declares extern, so that units including the
 * header share this code instead of generating their own.
 */
#include "Bridge/Wire/ScreenshotEditCalls.h"

template struct qel::json::Codec<qel::ScreenshotEditParams>;
template struct qel::json::Codec<qel::ScreenshotEditResult>;
template struct qel::json::Codec<qel::ScreenshotEditResult::Ok>;
template struct qel::json::Codec<qel::ScreenshotEditResult::NotOk>;
template struct qel::json::Codec<qel::ScreenshotToolbarSetParams>;
template struct qel::json::Codec<qel::ScreenshotToolbarSetParams::Command>;
template struct qel::json::Codec<qel::ScreenshotToolbarSetParams::TextCommand>;
