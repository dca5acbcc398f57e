/*
 * Instantiates the codecs of the resource, drag, edit, speech, panel and trust events once for the
 * program. Both trust events need a line, as their tags make them distinct types.
 */
#include "Bridge/Wire/ResourceEvents.h"

template struct qel::json::Codec<qel::ResourcesImportedEvent>;
template struct qel::json::Codec<qel::ResourcesImportedEvent::Folder>;
template struct qel::json::Codec<qel::ResourcesImportedEvent::Failure>;
template struct qel::json::Codec<qel::FilesDragEvent>;
template struct qel::json::Codec<qel::EditCommandEvent>;
template struct qel::json::Codec<qel::SpeechStateEvent>;
template struct qel::json::Codec<qel::MiniPanelStateEvent>;
template struct qel::json::Codec<qel::AccessibilityTrustEvent>;
template struct qel::json::Codec<qel::ScreenRecordingTrustEvent>;
