// The codecs of the records in Shortcuts.h, built once here.
#include "Bridge/Wire/Shortcuts.h"

namespace qel {

template struct json::Codec<ShortcutRegistration>;
template struct json::Codec<ShortcutResult>;

}  // namespace qel
