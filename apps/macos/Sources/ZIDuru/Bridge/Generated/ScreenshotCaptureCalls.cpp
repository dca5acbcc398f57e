/*
 * Compiles the codecs of the screenshot capture call. Its result nests deepest through Ok::Launch
 * to Command and Ask; listing each level lets other files decode or encode that record alone
 * without compiling its codec again.
 */
#include "Bridge/Generated/ScreenshotCaptureCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureParams);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureParams::Capture);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureParams::Image);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult::Ok::Launch);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult::Ok::Launch::Command);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult::Ok::Launch::Ask);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult::Ok::Target);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotCaptureResult::NotOk);
