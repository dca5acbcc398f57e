#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Diagnostics/DecisionRingExport.h"
#include "platform/json/Json.h"

namespace qel {
namespace {

const MonotonicTimestampAnchor kAnchor{1772352309042, 10'000'000'000ULL};  // 2026-03-01T08:05:09.042

json::Value parse(json::Parser& parser, const std::string& text) { return parser.parse(text); }

std::vector<std::uint64_t> seqs(json::Value envelope) {
    std::vector<std::uint64_t> out;
    for (auto e : envelope.find("entries").elements()) out.push_back(static_cast<std::uint64_t>(e.find("seq").getInt64()));
    return out;
}

TEST(DecisionRingExport, EnvelopeCountsAndOrder) {
    ShellDecisionRings rings(4, kAnchor);
    json::Parser parser;
    auto empty = parse(parser, rings.exportSelectionJSON());
    EXPECT_EQ(rings.exportSelectionJSON(), R"({"capacity":4,"droppedCount":0,"entries":[],"ringId":"selection","totalRecorded":0})");
    (void)empty;
    for (int i = 0; i < 3; ++i) rings.selection().append({});
    EXPECT_EQ(seqs(parse(parser, rings.exportSelectionJSON())), (std::vector<std::uint64_t>{1, 2, 3}));
    for (int i = 0; i < 3; ++i) rings.selection().append({});
    const std::string exported = rings.exportSelectionJSON();
    const auto v = parse(parser, exported);
    EXPECT_EQ(seqs(v), (std::vector<std::uint64_t>{3, 4, 5, 6}));
    EXPECT_EQ(v.find("totalRecorded").getInt64(), 6);
    EXPECT_EQ(v.find("droppedCount").getInt64(), 2);
    EXPECT_EQ(rings.exportSelectionJSON(), exported) << "an export leaves the ring as it was";
    EXPECT_FALSE(v.find("heldClaims").valid());
}

TEST(DecisionRingExport, SelectionEntryFieldsAndRedaction) {
    ShellDecisionRings rings(2, kAnchor);
    SelectionDecisionEntry e;
    e.uptimeNs = 10'000'000'000ULL - 1'500'000ULL;
    e.flags = (1ULL << 40) | SelectionGateFlags::secureInput;
    e.frontmostPid = -3;
    e.attempt0AxError = -25204;
    e.frontmostBundleId = InlineText64(std::string_view("com.apple.finder"));
    rings.selection().append(e);
    e.frontmostBundleId = InlineText64(std::string_view("com.example.editor"));
    rings.selection().append(e);
    json::Parser parser;
    const auto v = parse(parser, rings.exportSelectionJSON());
    std::vector<json::Value> entries;
    for (auto x : v.find("entries").elements()) entries.push_back(x);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("frontmostBundleId").getString(), "com.apple.finder");
    EXPECT_EQ(entries[1].find("frontmostBundleId").getString().substr(0, 4), "app#");
    EXPECT_EQ(entries[1].find("frontmostBundleId").getString().size(), 12u);
    EXPECT_EQ(entries[0].find("ts").getString(), "2026-03-01T08:05:09.041");
    EXPECT_EQ(entries[0].find("flags").getUint64(), (1ULL << 40) | 1024ULL);
    EXPECT_EQ(entries[0].find("frontmostPid").getInt64(), -3);
    EXPECT_EQ(entries[0].find("attempt0AxError").getInt64(), -25204);

    ShellDecisionRings none(1, kAnchor);
    none.selection().append({});
    EXPECT_EQ(none.exportSelectionJSON().find("frontmostBundleId"), std::string::npos);
}

TEST(DecisionRingExport, HotKeySubjects) {
    struct Case {
        const char* name;
        std::string text;
        bool isBundleId;
        std::optional<std::string> subject;  // none: no key
    };
    const Case cases[] = {
        {"empty free text", "", false, std::nullopt},
        {"blank free text", "   ", false, std::string()},
        {"free text", "Cmd+Shift+Space", false, std::string("Cmd+Shift+Space")},
        {"empty bundle id", "", true, std::nullopt},
        {"system bundle id", "com.apple.Safari", true, std::string("com.apple.Safari")},
    };
    for (const auto& c : cases) {
        ShellDecisionRings rings(1, kAnchor);
        HotKeyDecisionEntry e;
        e.subjectOrBundleId = InlineText64(std::string_view(c.text));
        e.subjectIsBundleId = c.isBundleId;
        rings.hotkeys().append(e);
        json::Parser parser;
        const auto v = parse(parser, rings.exportHotKeysJSON());
        const auto entry = *v.find("entries").elements().begin();
        const auto subject = entry.find("subject");
        if (c.subject) {
            ASSERT_TRUE(subject.valid()) << c.name;
            EXPECT_EQ(subject.getString(), *c.subject) << c.name;
        } else {
            EXPECT_FALSE(subject.valid()) << c.name;
        }
    }
}

TEST(DecisionRingExport, CaptureClaimsAndRelayDetailAreCut) {
    ShellDecisionRings rings(2, kAnchor);
    std::vector<std::string> claims;
    claims.push_back(std::string(40, 'a') + " " + std::string(40, 'b'));
    for (int i = 1; i < 20; ++i) claims.push_back("claim" + std::to_string(i));
    CaptureAndArbiterEntry capture;
    capture.ownerSummary = InlineText64(std::string_view(std::string(30, 'o') + " " + std::string(32, 'p')));
    capture.errorCode = -1;
    rings.captureArbiter().append(capture);
    json::Parser parser;
    const auto v = parse(parser, rings.exportCaptureArbiterJSON(claims));
    EXPECT_EQ(v.find("heldClaims").count(), 16u);
    EXPECT_EQ((*v.find("heldClaims").elements().begin()).getString(),
              std::string(40, 'a') + " " + std::string(20, 'b') + "\xE2\x80\xA6");
    const auto c = *v.find("entries").elements().begin();
    EXPECT_EQ(c.find("ownerSummary").getString(), std::string(30, 'o') + " " + std::string(32, 'p'));
    EXPECT_EQ(c.find("errorCode").getInt64(), -1);
    json::Parser p2;
    EXPECT_EQ(parse(p2, rings.exportCaptureArbiterJSON({})).find("heldClaims").count(), 0u);

    RelayAndSupervisorEntry relay;
    relay.detail = InlineText64(std::string_view("restart after crash"));
    relay.terminationStatus = -9;
    rings.relaySupervisor().append(relay);
    json::Parser p3;
    const auto r = *parse(p3, rings.exportRelaySupervisorJSON()).find("entries").elements().begin();
    EXPECT_EQ(r.find("detail").getString(), "restart after crash");
    EXPECT_EQ(r.find("terminationStatus").getInt64(), -9);
}

}  // namespace
}  // namespace qel
