#pragma once
// The two languages of the shell's texts. The raw value doubles as the identifier of the locale that
// formats texts of that language.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/enums/RawValues.h"

namespace qel::localization {

enum class ShellLanguage {
    english,
    simplifiedChinese,
};

}  // namespace qel::localization

template <>
struct qel::RawValues<qel::localization::ShellLanguage> {
    using enum qel::localization::ShellLanguage;
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::localization::ShellLanguage>>({
        {english, "en"},
        {simplifiedChinese, "zh-Hans"},
    });
};

namespace qel::localization {

// init(appLanguage:): the web user interface's language code, compared exactly: "en" or "zh-CN".
std::optional<ShellLanguage> shellLanguageFromAppLanguage(std::string_view appLanguage);

// system(preferredLanguages:): only the first preferred identifier counts; any Chinese one (traditional
// included, in any letter case) gives simplified Chinese, everything else and an empty list English.
ShellLanguage systemShellLanguage(std::span<const std::string> preferredLanguages);

}  // namespace qel::localization
