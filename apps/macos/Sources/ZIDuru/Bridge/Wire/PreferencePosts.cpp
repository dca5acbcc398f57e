// The codecs of the records in PreferencePosts.h, built once here.
#include "Bridge/Wire/PreferencePosts.h"

namespace qel {

template struct json::Codec<LanguageSetPost>;
template struct json::Codec<AppearanceSetPost>;
template struct json::Codec<GlowEffectsSetPost>;
template struct json::Codec<ResultMarkdownSetPost>;
template struct json::Codec<ScreenshotPreferencesSetPost>;
template struct json::Codec<PanelBackgroundSetPost>;
template struct json::Codec<TypingSetPost>;

}  // namespace qel
