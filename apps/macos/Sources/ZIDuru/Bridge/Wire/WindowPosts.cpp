// The codecs of the records in WindowPosts.h, built once here.
#include "Bridge/Wire/WindowPosts.h"

namespace qel {

template struct json::Codec<WindowDragRegionsPost>;
template struct json::Codec<OnboardingSurfacePost>;
template struct json::Codec<OnboardingSelectionPost>;

}  // namespace qel
