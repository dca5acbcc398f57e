/*
 * Checks the title, message and detail that an approval dialog builds from decoded details and a
 * set of localized texts. JSON fragments for bindings and steps are spliced into one details
 * object and decoded, then handed to the dialog together with fake texts. The results are compared
 * as whole strings, so spacing, quoting and line breaks all count. Because the texts are defined
 * here, a change to the real translations does not affect these tests.
 */
#include "Computer/Approval/AutomationComputerApproval.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace qel {
namespace {

using localization::ShellLanguage;
using localization::ShellStringKey;
using localization::ShellText;

// Answers a key without a text with the raw name of the key, so a gap shows up in the dialog
// instead of failing the lookup.
ShellText fakeText(ShellLanguage language, std::map<ShellStringKey, std::string> texts) {
    // The lambda takes the map over by move, because the parameter is gone once this function
    // returns.
    return ShellText(language, ShellText::Lookup([texts = std::move(texts)](ShellStringKey key) {
                         const auto it = texts.find(key);
                         return it == texts.end() ? std::string(rawValue(key)) : it->second;
                     }));
}

// The title takes the automation name at %@ and the message takes the submit limit at %d. The
// headings end in an ordinary colon, after which the dialog puts a blank.
const ShellText kEnglish = fakeText(ShellLanguage::english, {
    {ShellStringKey::computerApprovalTitle, "Allow %@ to use this Mac?"},
    {ShellStringKey::computerApprovalMessage, "It may submit at most %d times."},
    {ShellStringKey::computerApprovalTarget, "Target:"},
    {ShellStringKey::computerApprovalSites, "Sites:"},
    {ShellStringKey::computerApprovalApp, "App:"},
    {ShellStringKey::computerApprovalSteps, "Steps:"},
    {ShellStringKey::computerApprovalEffectRead, "reads"},
    {ShellStringKey::computerApprovalEffectChange, "changes"},
    {ShellStringKey::computerApprovalEffectBusiness, "business action"},
});

// The headings end in the full-width colon, so the dialog adds no blank after them.
const ShellText kChinese = fakeText(ShellLanguage::simplifiedChinese, {
    {ShellStringKey::computerApprovalTitle, "允许“%@”使用这台 Mac？"},
    {ShellStringKey::computerApprovalMessage, "最多提交 %d 次。"},
    {ShellStringKey::computerApprovalTarget, "目标："},
    {ShellStringKey::computerApprovalSites, "网站："},
    {ShellStringKey::computerApprovalApp, "应用："},
    {ShellStringKey::computerApprovalSteps, "步骤："},
    {ShellStringKey::computerApprovalEffectRead, "读取"},
    {ShellStringKey::computerApprovalEffectChange, "更改"},
    {ShellStringKey::computerApprovalEffectBusiness, "业务操作"},
});

// Fills the approval hash and the hash of each binding with 64 hexadecimal digits; the expected
// dialog texts do not contain it.
constexpr const char* kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Takes comma-separated JSON objects without the outer brackets; an empty string gives an empty
// list. The name holds an escaped line break and a zero-width space, which the raw literal leaves
// for the JSON decoder to resolve.
AutomationComputerApprovalDetails decodeDetails(const std::string& bindings, const std::string& steps) {
    return json::decode<AutomationComputerApprovalDetails>(
        std::string(R"({"automationId":"a1","revision":1,"name":"Daily\nreport\u200B","approvalHash":")") + kHash +
        R"(","bindings":[)" + bindings + R"(],"policy":{"maxSubmits":3,"recipe":{"steps":[)" + steps +
        R"(]}},"trial":null})");
}

// The quotes inside the label test escaping in the detail, and the two origins test how a list is
// joined.
const std::string kBrowser = std::string(R"({"kind":"browser","bindingId":"b","revision":1,"hash":")") + kHash +
                             R"(","label":"Docs \"work\"","profileId":"p","allowedOrigins":["https://docs.example.com","http://localhost:3000"],"startUrl":"https://docs.example.com/","pageRule":{"urlPrefix":"https://docs.example.com/"}})";
// The tab in appName must appear in the detail as a visible backslash and t.
const std::string kNative = std::string(R"({"kind":"native","bindingId":"n","revision":1,"hash":")") + kHash +
                            R"(","label":"Notes","bundleId":"com.example.Notes","appName":"Notes\tApp","appPath":"/Applications/Notes.app"})";
// Covers each effect text. Navigate and fill count as changes and scroll as a read, while press
// depends on its effect: submit is a business action and click is a change.
const std::string kSteps =
    R"({"kind":"navigate","stepId":"1","label":"Open docs"},{"kind":"scroll","stepId":"2","label":"Scroll"},)"
    R"({"kind":"fill","stepId":"3","label":"Fill"},{"kind":"press","stepId":"4","label":"Send","effect":"submit"},)"
    R"({"kind":"press","stepId":"5","label":"Tab","effect":"click"})";

// The same details go through both languages. The title turns the line break of the name into a
// blank and drops the zero-width space, giving Daily report, while the detail quotes labels and
// escapes them.
TEST(AutomationComputerApprovalDialog, EnglishAndChinese) {
    const auto details = decodeDetails(kBrowser + "," + kNative, kSteps);
    struct Case {
        const char* name;
        // A reference is enough here, since both text sets are constants that outlive the table.
        const ShellText& text;
        std::string title, message, detail;
    };
    const Case cases[] = {
        {"English", kEnglish, "Allow Daily report to use this Mac?", "It may submit at most 3 times.",
         "Target: \"Docs \\\"work\\\"\"\n"
         "  Sites: \"https://docs.example.com\", \"http://localhost:3000\"\n"
         "Target: \"Notes\"\n"
         "  App: \"Notes\\tApp\"\n"
         "Steps:\n"
         "  1. \"Open docs\" — changes\n"
         "  2. \"Scroll\" — reads\n"
         "  3. \"Fill\" — changes\n"
         "  4. \"Send\" — business action\n"
         "  5. \"Tab\" — changes"},
        {"Chinese", kChinese, "允许“Daily report”使用这台 Mac？", "最多提交 3 次。",
         "目标：\"Docs \\\"work\\\"\"\n"
         "  网站：\"https://docs.example.com\", \"http://localhost:3000\"\n"
         "目标：\"Notes\"\n"
         "  应用：\"Notes\\tApp\"\n"
         "步骤：\n"
         "  1. \"Open docs\" — 更改\n"
         "  2. \"Scroll\" — 读取\n"
         "  3. \"Fill\" — 更改\n"
         "  4. \"Send\" — 业务操作\n"
         "  5. \"Tab\" — 更改"},
    };
    for (const Case& c : cases) {
        const AutomationComputerApprovalDialog dialog(details, c.text);
        EXPECT_EQ(dialog.title, c.title) << c.name;
        EXPECT_EQ(dialog.message, c.message) << c.name;
        EXPECT_EQ(dialog.detail, c.detail) << c.name;
    }
}

// The detail has no leading blank line when there are no bindings and no line break after the last
// step.
TEST(AutomationComputerApprovalDialog, DetailShapes) {
    struct Case {
        const char* name;
        std::string bindings;
        std::string detail;
    };
    const Case cases[] = {
        {"no bindings starts with the steps heading", "", "Steps:\n  1. \"Open docs\" — changes"},
        {"one native binding, second line indented", kNative,
         "Target: \"Notes\"\n  App: \"Notes\\tApp\"\nSteps:\n  1. \"Open docs\" — changes"},
    };
    for (const Case& c : cases) {
        const auto details = decodeDetails(c.bindings, R"({"kind":"navigate","stepId":"1","label":"Open docs"})");
        EXPECT_EQ(AutomationComputerApprovalDialog(details, kEnglish).detail, c.detail) << c.name;
    }
    // A label ending in an ordinary colon gets a blank; only the full-width colon goes without.
    const ShellText halfWidth = fakeText(ShellLanguage::simplifiedChinese,
                                         {{ShellStringKey::computerApprovalTarget, "目标:"},
                                          {ShellStringKey::computerApprovalApp, "App"},
                                          {ShellStringKey::computerApprovalSteps, "步骤："}});
    const auto details = decodeDetails(kNative, R"({"kind":"wait","stepId":"1","label":"W"})");
    // A heading without a colon, such as App, gets a blank as well. The effect texts are absent
    // from this set, so the wait step shows the raw key, which also proves that it counts as a
    // read.
    EXPECT_EQ(AutomationComputerApprovalDialog(details, halfWidth).detail,
              "目标: \"Notes\"\n  App \"Notes\\tApp\"\n步骤：\n  1. \"W\" — computerApproval.effect.read");
}

// The title keeps at most 120 characters of the name, the ellipsis included: 130 letters become
// 119 and the ellipsis.
TEST(AutomationComputerApprovalDialog, LongNamesAreCutForTheTitle) {
    std::string name(130, 'n');
    auto details = decodeDetails("", R"({"kind":"wait","stepId":"1","label":"W"})");
    // Replaces the decoded name directly, so the length is the only thing under test.
    details.name = name;
    EXPECT_EQ(AutomationComputerApprovalDialog(details, kEnglish).title,
              "Allow " + std::string(119, 'n') + "… to use this Mac?");
}

}  // namespace
}  // namespace qel
