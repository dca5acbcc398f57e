/*
 * Checks how a wanted locale is matched to one of the supported speech locales. Language and
 * script have to agree first; among those left, the wanted locale's own region wins, then the
 * region argument, then the language's likely region. The answer keeps the supported list's own
 * spelling, hyphen or underscore.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Recording/Engine/RecordingSpeechLocale.h"

namespace qel {
namespace {

struct Case {
    const char* name;
    const char* locale;
    std::vector<std::string> supported;
    std::optional<std::string> region;
    std::optional<std::string> expected;
};

TEST(RecordingSpeechLocale, Match) {
    // With no region match, the smallest identifier wins: de-CH gets de-AT ahead of de-DE, and
    // zh-Hant-MO gets zh-HK ahead of zh-TW once zh-CN is out for its script.
    const Case cases[] = {
        {"own region first", "en-GB", {"en-US", "fr-FR", "en-GB", "en-AU"}, "US", "en-GB"},
        {"likely region", "en", {"en-GB", "en-US"}, std::nullopt, "en-US"},
        {"region argument before the likely one", "en", {"en-GB", "en-US"}, "GB", "en-GB"},
        {"script must agree", "zh-TW", {"zh-CN", "zh-HK", "zh-TW"}, std::nullopt, "zh-TW"},
        {"identifier order breaks ties", "zh-Hant-MO", {"zh-CN", "zh-HK", "zh-TW"}, std::nullopt, "zh-HK"},
        {"not the likely default", "de-CH", {"de-DE", "de-AT"}, std::nullopt, "de-AT"},
        {"other language", "ja-JP", {"en-US"}, std::nullopt, std::nullopt},
        {"nothing supported", "en-US", {}, std::nullopt, std::nullopt},
        {"underscore identifiers", "pt_PT", {"pt_BR", "pt_PT"}, std::nullopt, "pt_PT"},
        {"portuguese fills in Brazil", "pt", {"pt_PT", "pt_BR"}, std::nullopt, "pt_BR"},
        {"no language", "", {"en-US"}, std::nullopt, std::nullopt},
        {"undetermined language", "und", {"en-US"}, "US", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingSpeechLocale::match(c.locale, c.supported, c.region), c.expected) << c.name;
        // The same list backwards must give the same answer, so no case may depend on the order of
        // the supported locales.
        std::vector<std::string> reversed(c.supported.rbegin(), c.supported.rend());
        EXPECT_EQ(RecordingSpeechLocale::match(c.locale, reversed, c.region), c.expected) << c.name << " (reversed)";
    }
}

}  // namespace
}  // namespace qel
