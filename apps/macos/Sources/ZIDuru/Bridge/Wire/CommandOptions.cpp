// The codecs of the records in CommandOptions.h, built once here.
#include "Bridge/Wire/CommandOptions.h"

namespace qel {

template struct json::Codec<CommandOption>;
template struct json::Codec<CommandArguments>;
template struct json::Codec<CommandOutputOption>;

}  // namespace qel
