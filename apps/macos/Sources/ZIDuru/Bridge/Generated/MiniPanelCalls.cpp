/*
 * Compiles the codecs of the mini panel's calls, along with the parameters for opening settings
 * and closing onboarding, which have no result record in this list.
 */
#include "Bridge/Generated/MiniPanelCalls.h"

QEL_RECORD_CODEC_INSTANCE(qel::MiniPanelSetShownParams);
QEL_RECORD_CODEC_INSTANCE(qel::MiniPanelSetShownResult);
QEL_RECORD_CODEC_INSTANCE(qel::MiniPanelSetOpenOnParams);
QEL_RECORD_CODEC_INSTANCE(qel::MiniPanelSetOpenOnResult);
QEL_RECORD_CODEC_INSTANCE(qel::MiniPanelSetCommandsParams);
QEL_RECORD_CODEC_INSTANCE(qel::MiniPanelSetCommandsParams::Command);
QEL_RECORD_CODEC_INSTANCE(qel::SettingsOpenParams);
QEL_RECORD_CODEC_INSTANCE(qel::OnboardingCloseParams);
