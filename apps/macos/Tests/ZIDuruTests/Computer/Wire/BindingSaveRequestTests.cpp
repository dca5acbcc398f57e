// Binding content and the save request as the wire writes them (sorted keys, bare slashes).

#include <gtest/gtest.h>

#include <string>

#include "Computer/Wire/ComputerWireCoding.h"
#include "Computer/Wire/BindingSaveRequest.h"

namespace qel {
namespace {

using Content = SaveComputerBindingRequestWire::Content;

// Pins the exact text that ComputerWireCoding::encode gives for browser and native binding
// content, and for the save request that wraps such content. The native constant feeds both tests,
// so changing it changes several expected strings. The comparisons cover whole strings, so a moved
// key, an escaped slash or an absent member written as null fails them.
const Content kBrowser{Content::Browser{"Docs", "work", {"https://docs.example.com", "http://a:8080"},
                                        "https://docs.example.com/start", {"https://docs.example.com/"}}};
const Content kNative{Content::Native{"Notes", "com.example.Notes", "Notes", "/System/Applications/Notes.app", std::nullopt}};

TEST(BindingSaveRequest, ContentAsTheWireWritesIt) {
    struct Row {
        const char* name;
        Content content;
        std::string expected;
    };
    Content withTeam = kNative;
    // Works on a copy, so kNative stays without a team for the other rows. std::get throws if the
    // variant holds another alternative, so the copied content has to be Native.
    std::get<Content::Native>(withTeam.value).teamId = "ABCDE12345";
    // Nothing is checked: an empty label and a relative path are written as they are.
    const Content unchecked{Content::Native{"", "b", "n", "rel/path", std::nullopt}};
    const Row rows[] = {
        {"browser_prefix_nested", kBrowser,
         R"({"allowedOrigins":["https://docs.example.com","http://a:8080"],"kind":"browser","label":"Docs",)"
         R"("pageRule":{"urlPrefix":"https://docs.example.com/"},"profileId":"work","startUrl":"https://docs.example.com/start"})"},
        {"native_without_team", kNative,
         R"({"appName":"Notes","appPath":"/System/Applications/Notes.app","bundleId":"com.example.Notes","kind":"native","label":"Notes"})"},
        {"native_with_team", withTeam,
         R"({"appName":"Notes","appPath":"/System/Applications/Notes.app","bundleId":"com.example.Notes","kind":"native","label":"Notes","teamId":"ABCDE12345"})"},
        {"unchecked", unchecked, R"({"appName":"n","appPath":"rel/path","bundleId":"b","kind":"native","label":""})"},
    };
    // A row that fails does not stop the ones after it, and the streamed name tells which one it
    // was.
    for (const auto& row : rows) EXPECT_EQ(ComputerWireCoding::encode(row.content), row.expected) << row.name;
}

TEST(BindingSaveRequest, OptionalMembersOnlyWhenPresent) {
    // Both optionals are empty, so the object holds content alone, with no null members.
    EXPECT_EQ(ComputerWireCoding::encode(SaveComputerBindingRequestWire(kNative, std::nullopt, std::nullopt)),
              R"({"content":{"appName":"Notes","appPath":"/System/Applications/Notes.app","bundleId":"com.example.Notes","kind":"native","label":"Notes"}})");
    // The two members land on either side of content because keys are sorted: bindingId, content,
    // expectedRevision.
    EXPECT_EQ(ComputerWireCoding::encode(SaveComputerBindingRequestWire(kNative, "b-1", 3)),
              R"({"bindingId":"b-1","content":{"appName":"Notes","appPath":"/System/Applications/Notes.app","bundleId":"com.example.Notes","kind":"native","label":"Notes"},"expectedRevision":3})");
}

}  // namespace
}  // namespace qel
