/*
 * Checks ShellText, which pairs a language with one function that supplies texts and then formats
 * the answer with the caller's arguments. The function is either a Lookup, asked with a
 * ShellStringKey, or a Catalog, asked with the text of a key, and the two treat keys of other
 * catalogues differently. Static assertions fix which keys, functions and arguments compile at
 * all. The tests then follow a key to the function, the answer through the formatter, and the
 * function's lifetime across copies.
 */
#include <gtest/gtest.h>

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Localization/CaptureBarStringKey.h"
#include "Localization/CaptureCommandsStringKey.h"
#include "Localization/CaptureHintStringKey.h"
#include "Localization/CaptureTextModeStringKey.h"
#include "Localization/CaptureTextStringKey.h"
#include "Localization/CaptureToolsStringKey.h"
#include "Localization/ComputerMonitorStringKey.h"
#include "Localization/DiagnosticsStringKey.h"
#include "Localization/LongScreenshotCaptureStringKey.h"
#include "Localization/LongScreenshotCardStringKey.h"
#include "Localization/LongScreenshotChromeStringKey.h"
#include "Localization/LongScreenshotResultStringKey.h"
#include "Localization/LongScreenshotTextStringKey.h"
#include "Localization/RecordingIslandStringKey.h"
#include "Localization/RecordingOptionsStringKey.h"
#include "Localization/RecordingOrchestrationStringKey.h"
#include "Localization/ScreenshotSaveStringKey.h"
#include "Localization/ShellText.h"
#include "Localization/TaskActivityStringKey.h"

namespace qel::localization {
namespace {

// Becomes false when the call would not compile, instead of stopping the build, which is what lets
// the assertions below state that a key is refused.
template <class Key>
constexpr bool takes = requires(const ShellText& text, Key key) { text(key); };

// Only ShellStringKey and the catalogues that declare ShellCatalogKey reach the call operator.
static_assert(takes<ShellStringKey>);
static_assert(takes<CaptureToolsStringKey> && takes<ScreenshotSaveStringKey>);
static_assert(takes<CaptureTextModeStringKey> && takes<CaptureTextStringKey>);
static_assert(takes<LongScreenshotCaptureStringKey> && takes<LongScreenshotCardStringKey> &&
              takes<LongScreenshotChromeStringKey> && takes<LongScreenshotResultStringKey> &&
              takes<LongScreenshotTextStringKey>);
static_assert(takes<DiagnosticsStringKey>);
// These catalogues have keys with texts too, yet passing one to ShellText must fail to compile.
// Letting one of them through means moving it to the accepted group above.
static_assert(!takes<CaptureBarStringKey> && !takes<CaptureCommandsStringKey> && !takes<CaptureHintStringKey>);
static_assert(!takes<ComputerMonitorStringKey> && !takes<TaskActivityStringKey>);
static_assert(!takes<RecordingIslandStringKey> && !takes<RecordingOptionsStringKey> &&
              !takes<RecordingOrchestrationStringKey>);
static_assert(!takes<ShellLanguage> && !takes<int> && !takes<const char*>);
// ShellStringKey is accepted without meeting the concept for catalogue keys. The two sorts of key
// must stay apart, because a Lookup is asked only about ShellStringKey.
static_assert(!ShellCatalogKey<ShellStringKey>);

// Either initializer is chosen by what the function takes, without naming its type.
static_assert(std::constructible_from<ShellText, ShellLanguage, std::string (*)(ShellStringKey)>);
static_assert(std::constructible_from<ShellText, ShellLanguage, std::string (*)(const std::string&)>);
// A std::string converts to std::string_view, so a function taking a view also serves as a
// Catalog. One taking int fits neither form and is refused.
static_assert(std::constructible_from<ShellText, ShellLanguage, std::string (*)(std::string_view)>);
static_assert(!std::constructible_from<ShellText, ShellLanguage, std::string (*)(int)>);

// Arguments are texts and numbers; other values do not compile.
template <class... Arguments>
constexpr bool takesArguments =
    requires(const ShellText& text, Arguments... arguments) { text(ShellStringKey::appName, arguments...); };
static_assert(takesArguments<const char*, std::string, std::string_view, int, long long, unsigned, double, float>);
// bool and char would convert to a number without complaint in C++, so their refusal has to be
// deliberate; otherwise a flag could end up in a text as 1.
static_assert(!takesArguments<bool> && !takesArguments<char> && !takesArguments<std::nullptr_t>);
// An unsigned int fits a signed 64-bit number whatever its value, but an unsigned long long may
// not.
static_assert(!takesArguments<unsigned long long> && !takesArguments<ShellStringKey>);

// A lookup that records the keys it is asked for and answers "<key text>!".
struct RecordingLookup {
    // Shared with the function handed to ShellText, which holds its own copy of the pointer. The
    // test therefore sees keys recorded by that function, and the list lives as long as either
    // side needs it.
    std::shared_ptr<std::vector<ShellStringKey>> asked = std::make_shared<std::vector<ShellStringKey>>();
    ShellText text(ShellLanguage language = ShellLanguage::english) const {
        return ShellText(language, ShellText::Lookup([asked = asked](ShellStringKey key) {
                             asked->push_back(key);
                             return std::string(rawValue(key)) + "!";
                         }));
    }
};

// A Lookup cannot be asked about a key of another catalogue, so such a key comes back as its own
// text without a call. Passing an argument, as with fontCategoryCJK and 3, does not change that.
TEST(ShellText, LookupAnswersShellKeysAndEchoesEveryOtherKeyText) {
    RecordingLookup lookup;
    const ShellText text = lookup.text();
    EXPECT_EQ(text(ShellStringKey::menuQuit), "menu.quit!");
    // Comparing the whole list also proves that the function ran just once for the call.
    EXPECT_EQ(*lookup.asked, std::vector{ShellStringKey::menuQuit});

    // Emptied here so that the final check speaks only for the four calls that follow.
    lookup.asked->clear();
    EXPECT_EQ(text(LongScreenshotCardStringKey::title), "longScreenshot.card.title");
    EXPECT_EQ(text(CaptureTextStringKey::outputAnnotate), "commandOptions.output.annotate");
    EXPECT_EQ(text(DiagnosticsStringKey::menuExportDiagnostics), "menu.exportDiagnostics");
    EXPECT_EQ(text(CaptureToolsStringKey::fontCategoryCJK, 3), "capture.font.category.cjk");
    EXPECT_TRUE(lookup.asked->empty());
}

// A Catalog is asked about ShellStringKey as well as the other catalogues, in each case by key
// text and once per call. The function holds asked by reference, so the list has to be declared
// before text and outlive it.
TEST(ShellText, CatalogReceivesTheKeyTextOfEveryCatalogue) {
    std::vector<std::string> asked;
    const ShellText text(ShellLanguage::simplifiedChinese, ShellText::Catalog([&](const std::string& key) {
                             asked.push_back(key);
                             return "<" + key + ">";
                         }));
    EXPECT_EQ(text.language(), ShellLanguage::simplifiedChinese);
    EXPECT_EQ(text(LongScreenshotCardStringKey::title), "<longScreenshot.card.title>");
    EXPECT_EQ(text(CaptureToolsStringKey::fontCategoryCJK), "<capture.font.category.cjk>");
    EXPECT_EQ(text(ShellStringKey::commandProgressOpenInQel), "<commandProgress.openInQel>");
    EXPECT_EQ(asked, (std::vector<std::string>{"longScreenshot.card.title", "capture.font.category.cjk",
                                               "commandProgress.openInQel"}));
}

// Without arguments the answer skips the formatter, so "%d%% done" keeps both percent signs. With
// 1234 it is formatted: in "100% sure" the "% s" takes the number and leaves "100", "1,234" and
// "ure", which join to "1001,234ure". A text that is ever called with arguments must therefore
// write "%%" for a percent sign.
TEST(ShellText, TextComesBackUnchangedWithoutArgumentsAndFormattedWithThem) {
    const struct {
        std::string answer;
        std::string plain;      // called without arguments
        std::string withCount;  // called with the whole number 1234
    } cases[] = {
        {"100% sure", "100% sure", "1001,234ure"},  // "% s" is a conversion: a lone percent sign needs "%%"
        {"Saved %@", "Saved %@", "Saved 1,234"},
        {"%d%% done", "%d%% done", "1,234% done"},
        {"Only %%", "Only %%", "Only %"},
        {"%", "%", "%"},
        {"%2$@", "%2$@", "%2$@"},
    };
    for (const auto& c : cases) {
        const ShellText text(ShellLanguage::english, ShellText::Catalog([&](const std::string&) { return c.answer; }));
        EXPECT_EQ(text(ShellStringKey::computerApprovalMessage), c.plain) << c.answer;
        EXPECT_EQ(text(ShellStringKey::computerApprovalMessage, 1234), c.withCount) << c.answer;
    }
}

// Literals, std::string objects and 64-bit numbers can be passed directly, and numbered
// conversions let the text choose their order.
TEST(ShellText, ArgumentsOfTheCallersKeys) {
    const ShellText text(ShellLanguage::english, ShellText::Lookup([](ShellStringKey key) -> std::string {
                             switch (key) {
                                 case ShellStringKey::mcpApprovalMessagePlugin:
                                     return "%1$@ from plugin %2$@";
                                 case ShellStringKey::automationNoticeDeclinedOther:
                                     return "%ld requests declined";
                                 default:
                                     return "?";
                             }
                         }));
    EXPECT_EQ(text(ShellStringKey::mcpApprovalMessagePlugin, "files", std::string("Toolbox")),
              "files from plugin Toolbox");
    EXPECT_EQ(text(ShellStringKey::automationNoticeDeclinedOther, std::int64_t{12000}), "12,000 requests declined");
}

// Both languages use the same separators here, a comma between groups of three digits and a point
// before the decimals, so 1234.5 at two places is "1,234.50" in each.
TEST(ShellText, NumbersFollowTheLanguage) {
    const auto catalog = ShellText::Catalog([](const std::string&) { return "%d / %.2f"; });
    EXPECT_EQ(ShellText(ShellLanguage::english, catalog)(ShellStringKey::appName, 1234567, 1234.5),
              "1,234,567 / 1,234.50");
    EXPECT_EQ(ShellText(ShellLanguage::simplifiedChinese, catalog)(ShellStringKey::appName, 1234567, 1234.5),
              "1,234,567 / 1,234.50");
}

TEST(ShellText, CopiesShareOneLookupReleasedWithTheLast) {
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> watch = token;
    auto first = std::make_unique<ShellText>(ShellLanguage::english,
                                             ShellText::Catalog([token](const std::string&) { return "x"; }));
    // Drops the test's own reference. From here the count shows only how many copies of the
    // catalogue function are alive.
    token.reset();
    EXPECT_EQ(watch.use_count(), 1);
    {
        auto second = std::make_unique<ShellText>(*first);
        const ShellText third = *second;
        // A copy that duplicated the function would duplicate the captured token too and raise the
        // count to 2.
        EXPECT_EQ(watch.use_count(), 1);  // copies share the function instead of copying it
        first.reset();
        second.reset();
        // The object that was given the function is already gone, so this call works only if each
        // copy keeps the shared function alive.
        EXPECT_EQ(third(ShellStringKey::appName), "x");
        EXPECT_FALSE(watch.expired());
    }
    // The last copy, third, ended with the block, and the function and its token must go with it.
    EXPECT_TRUE(watch.expired());
}

// A ShellText built without a working function is still usable: both forms fall back to the key's
// text, for shell keys and for catalogue keys.
TEST(ShellText, EmptyFunctionsAnswerTheKeyText) {
    const ShellText lookup(ShellLanguage::english, ShellText::Lookup());
    const ShellText catalog(ShellLanguage::english, ShellText::Catalog());
    EXPECT_EQ(lookup(ShellStringKey::menuQuit), "menu.quit");
    EXPECT_EQ(catalog(DiagnosticsStringKey::exportPanelAlreadyOpen), "diagnostics.export.panelBusy");
}

}  // namespace
}  // namespace qel::localization
