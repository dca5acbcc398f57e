/*
 * Instantiates the codecs for the mini panel, settings and onboarding records once. Parameters and
 * results of the same shape are separate types, so each has its own line.
 */
#include "Bridge/Wire/MiniPanelCalls.h"

template struct qel::json::Codec<qel::MiniPanelSetShownParams>;
template struct qel::json::Codec<qel::MiniPanelSetShownResult>;
template struct qel::json::Codec<qel::MiniPanelSetOpenOnParams>;
template struct qel::json::Codec<qel::MiniPanelSetOpenOnResult>;
template struct qel::json::Codec<qel::MiniPanelSetCommandsParams>;
template struct qel::json::Codec<qel::MiniPanelSetCommandsParams::Command>;
template struct qel::json::Codec<qel::SettingsOpenParams>;
template struct qel::json::Codec<qel::OnboardingCloseParams>;
