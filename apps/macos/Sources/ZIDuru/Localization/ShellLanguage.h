#pragma once
// The two languages of the shell's texts. The raw value doubles as the identifier of the locale that
// formats texts of that language.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Localization/CatalogKey.h"

namespace qel::localization {

enum class ShellLanguage {
    english,
    simplifiedChinese,
};

template <>
struct KeyTable<ShellLanguage> {
    using enum ShellLanguage;
    static constexpr auto entries = std::to_array<KeyEntry<ShellLanguage>>({
        {english, "en"},
        {simplifiedChinese, "zh-Hans"},
    });
};

// init(appLanguage:): the web user interface's language code, compared exactly: "en" or "zh-CN".
std::optional<ShellLanguage> shellLanguageFromAppLanguage(std::string_view appLanguage);

// system(preferredLanguages:): only the first preferred identifier counts; any Chinese one (traditional
// included, in any letter case) gives simplified Chinese, everything else and an empty list English.
ShellLanguage systemShellLanguage(std::span<const std::string> preferredLanguages);

}  // namespace qel::localization
