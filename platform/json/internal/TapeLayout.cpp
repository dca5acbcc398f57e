// The reader walks simdjson's tape itself (internal/Tape.h): a simdjson whose tape may differ must not build.
#include <simdjson.h>

#include "platform/json/Json.h"

static_assert(simdjson::SIMDJSON_VERSION_MAJOR == qel::json::tape::kSimdjsonMajor &&
                  simdjson::SIMDJSON_VERSION_MINOR == qel::json::tape::kSimdjsonMinor,
              "the reader's tape layout (platform/json/internal/Tape.h) was written for another simdjson");
