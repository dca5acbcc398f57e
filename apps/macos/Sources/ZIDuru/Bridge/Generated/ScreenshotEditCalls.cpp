/*
 * Compiles the codecs for editing a screenshot and setting its toolbar, whose Command and
 * TextCommand are distinct records with an instance each.
 */
#include "Bridge/Generated/ScreenshotEditCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotEditParams);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotEditResult);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotEditResult::Ok);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotEditResult::NotOk);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotToolbarSetParams);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotToolbarSetParams::Command);
QEL_RECORD_CODEC_INSTANCE(qel::ScreenshotToolbarSetParams::TextCommand);
