/*
 * Pins down how a shell language is found from three inputs: its raw value, the app's language
 * code and the system's list of preferred languages. The first two are exact matches that give
 * nothing for a spelling they do not know, while the system list ends in a language even when it
 * is empty. Simplified Chinese is "zh-Hans" as a raw value but "zh-CN" as an app code, and neither
 * spelling is accepted in the other's place.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Localization/ShellLanguage.h"

namespace qel::localization {
namespace {

TEST(ShellLanguage, RawValuesAndCases) {
    EXPECT_EQ(rawValue(ShellLanguage::english), "en");
    EXPECT_EQ(rawValue(ShellLanguage::simplifiedChinese), "zh-Hans");
    EXPECT_EQ(fromRawValue<ShellLanguage>("en"), ShellLanguage::english);
    EXPECT_EQ(fromRawValue<ShellLanguage>("zh-Hans"), ShellLanguage::simplifiedChinese);
    EXPECT_EQ(fromRawValue<ShellLanguage>("zh-CN"), std::nullopt);
    EXPECT_EQ(fromRawValue<ShellLanguage>("EN"), std::nullopt);
    EXPECT_EQ(allCases<ShellLanguage>(), (std::array{ShellLanguage::english, ShellLanguage::simplifiedChinese}));
}

TEST(ShellLanguage, FromAppLanguageComparesExactly) {
    const struct {
        std::string code;
        std::optional<ShellLanguage> expected;
    } cases[] = {
        {"en", ShellLanguage::english},
        {"zh-CN", ShellLanguage::simplifiedChinese},
        {"zh-Hans", std::nullopt},
        {"EN", std::nullopt},
        {"zh-cn", std::nullopt},
        {"zh", std::nullopt},
        {"en-US", std::nullopt},
        {" en", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(shellLanguageFromAppLanguage(c.code), c.expected) << c.code;
}

// The first entry decides by its leading "zh" in either case, whatever follows, so "ZH-HANT-TW"
// and "Zh_TW" also give simplified Chinese. An empty first entry still counts as the first: {"",
// "zh-Hans"} gives English.
TEST(ShellLanguage, SystemLooksAtTheFirstPreferredLanguageOnly) {
    const struct {
        std::vector<std::string> preferred;
        ShellLanguage expected;
    } cases[] = {
        {{}, ShellLanguage::english},
        {{"ZH-HANT-TW"}, ShellLanguage::simplifiedChinese},
        {{"zh-Hans-CN", "en"}, ShellLanguage::simplifiedChinese},
        {{"zh"}, ShellLanguage::simplifiedChinese},
        {{"Zh_TW"}, ShellLanguage::simplifiedChinese},
        {{"en-GB", "zh-Hans"}, ShellLanguage::english},
        {{"", "zh-Hans"}, ShellLanguage::english},
        {{"z"}, ShellLanguage::english},
        {{"ja-JP"}, ShellLanguage::english},
        // Full-width letters lower-case to full-width letters, not to "zh".
        {{"\uFF3A\uFF28"}, ShellLanguage::english},
        {{"\xff\xfe"}, ShellLanguage::english},
    };
    for (const auto& c : cases) {
        // The empty list has no element 0, so the failure message needs its own branch.
        EXPECT_EQ(systemShellLanguage(c.preferred), c.expected) << (c.preferred.empty() ? "" : c.preferred[0]);
    }
}

}  // namespace
}  // namespace qel::localization
