#pragma once
// Picks the supported speech-recognition locale to transcribe a narration with: language and script must
// agree once both are filled in with their likely subtags (ICU); among those, the locale's own region,
// then the preferred region, then the likely region decide, and identifier order breaks ties. None when
// no supported locale fits the language. Locales are identifiers ("en-GB", "zh_Hant_MO").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::RecordingSpeechLocale {

// The chosen entry of `supported`, as given; independent of the list's order.
std::optional<std::string> match(std::string_view locale, const std::vector<std::string>& supported,
                                 const std::optional<std::string>& region);

}  // namespace qel::RecordingSpeechLocale
