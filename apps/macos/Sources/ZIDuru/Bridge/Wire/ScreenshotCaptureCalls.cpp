/*
 * Instantiates the codecs of the screenshot call once, from the two outer records down to the
 * innermost alternatives. Instantiating an outer codec does not explicitly instantiate those of
 * its nested types, hence one line for each.
 */
#include "Bridge/Wire/ScreenshotCaptureCalls.h"

template struct qel::json::Codec<qel::ScreenshotCaptureParams>;
template struct qel::json::Codec<qel::ScreenshotCaptureParams::Capture>;
template struct qel::json::Codec<qel::ScreenshotCaptureParams::Image>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Launch>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Launch::Command>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Launch::Ask>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult::Ok::Target>;
template struct qel::json::Codec<qel::ScreenshotCaptureResult::NotOk>;
