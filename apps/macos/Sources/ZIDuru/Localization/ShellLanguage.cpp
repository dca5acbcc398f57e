/*
 * Chooses the shell's language from a web language code or from the system's list of preferred
 * languages.
 */
#include "Localization/ShellLanguage.h"

#include "platform/text/Text.h"

namespace qel::localization {

// Cannot go through the raw values: the web code is "zh-CN", but the raw value of
// `simplifiedChinese` is "zh-Hans".
std::optional<ShellLanguage> shellLanguageFromAppLanguage(std::string_view appLanguage) {
    if (appLanguage == "en") return ShellLanguage::english;
    if (appLanguage == "zh-CN") return ShellLanguage::simplifiedChinese;
    return std::nullopt;
}

ShellLanguage systemShellLanguage(std::span<const std::string> preferredLanguages) {
    if (preferredLanguages.empty()) return ShellLanguage::english;
    // Lowercased first so that an identifier such as "ZH-Hant" matches too.
    const std::string lowered = qel::text::lowercased(preferredLanguages.front());
    return lowered.starts_with("zh") ? ShellLanguage::simplifiedChinese : ShellLanguage::english;
}

}  // namespace qel::localization
