/*
 * Checks how a browser worker's reply is turned into the wire types: what is dropped, what is
 * shortened and what is converted. Each conversion reads one optional or list member of the reply,
 * so the tests fill just that member and compare the result. Entries that break a rule vanish
 * without an error, while overlong text in an accepted entry is cut. Host error codes are mapped
 * separately by a static function that needs no reply.
 */
#include "Computer/Browser/BrowserWorkerReply.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using Reply = BrowserWorkerReply;
using EKind = ComputerEvidenceWire::Kind;

TEST(BrowserReplyWire, Evidence) {
    Reply reply;
    reply.evidence.emplace();
    for (int i = 0; i < 25; ++i) reply.evidence->push_back({"text", "t" + std::to_string(i)});
    const auto twenty = reply.evidenceWire();
    ASSERT_EQ(twenty.size(), 20u);
    // The cap keeps the front of the list: of t0 to t24, t19 is the last to survive.
    EXPECT_EQ(twenty.back().summary, "t19");

    // Kinds are matched with case, so "Text" is dropped and the url entry moves up to index 1. Its
    // 600 characters are cut to 500.
    reply.evidence = {{{"text", "a"}, {"Text", "b"}, {"url", std::string(600, 'u')}, {"file", "f"}}};
    const auto kept = reply.evidenceWire();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].kind, EKind::text);
    EXPECT_EQ(kept[1].kind, EKind::url);
    EXPECT_EQ(kept[1].summary.size(), 500u);
    EXPECT_FALSE(kept[1].resourceId);

    // A dropped entry among the first 20 is not replaced by a later one.
    reply.evidence.emplace();
    // The unknown kind uses up one of the 20 places before it is dropped, which leaves 19 of the
    // 20 "value" entries.
    reply.evidence->push_back({"other", "x"});
    for (int i = 0; i < 20; ++i) reply.evidence->push_back({"value", "v"});
    EXPECT_EQ(reply.evidenceWire().size(), 19u);
    EXPECT_TRUE(Reply{}.evidenceWire().empty());
}

TEST(BrowserReplyWire, Elements) {
    struct Case {
        const char* name;
        std::string ref;
        std::string role;
        bool kept;
    };
    // A ref must have 1 to 256 characters from ASCII letters, digits and "-_.:", and the role must
    // not be empty. A bad ref drops the element and is never shortened, because a cut ref would no
    // longer name the same element.
    const Case cases[] = {
        {"every allowed character", "a-Z_0.9:x", "button", true},
        {"256 characters", std::string(256, 'r'), "button", true},
        {"257 characters", std::string(257, 'r'), "button", false},
        {"empty ref", "", "button", false},
        {"a space", "e 1", "button", false},
        {"an accented letter", "\u00E91", "button", false},
        {"a non-ASCII digit", "e\u0661", "button", false},
        {"empty role", "e1", "", false},
    };
    for (const Case& c : cases) {
        Reply reply;
        reply.elements = {{c.ref, c.role, std::nullopt, std::nullopt, true, std::nullopt}};
        EXPECT_EQ(reply.elementsWire().size(), c.kept ? 1u : 0u) << c.name;
    }
    Reply reply;
    reply.elements = {{"e1", std::string(100, 'r'), std::string(250, 'n'), "v", false, true},
                      {"e2", "link", std::nullopt, std::nullopt, true, std::nullopt}};
    const auto wire = reply.elementsWire();
    ASSERT_EQ(wire.size(), 2u);
    // Unlike refs, long roles and names are cut, here from 100 to 64 and from 250 to 200
    // characters.
    EXPECT_EQ(wire[0].role.size(), 64u);
    EXPECT_EQ(wire[0].name->size(), 200u);
    EXPECT_EQ(wire[0].value, std::optional<std::string>("v"));
    EXPECT_FALSE(wire[0].enabled);
    EXPECT_EQ(wire[0].focused, std::optional<bool>(true));
    EXPECT_FALSE(wire[0].frame);
    EXPECT_FALSE(wire[1].name);
}

TEST(BrowserReplyWire, Screenshot) {
    struct Case {
        const char* name;
        std::string mime;
        std::size_t length;
        bool converted;
    };
    // Only the exact lower-case PNG type converts, and the length limit is inclusive. The data is
    // just repeated "A", so the conversion does not depend on real PNG content.
    const Case cases[] = {
        {"png", "image/png", 12, true},
        {"jpeg", "image/jpeg", 12, false},
        {"upper case", "IMAGE/PNG", 12, false},
        {"empty", "image/png", 0, false},
        {"the wire's limit", "image/png", 11184812, true},
        {"one past it", "image/png", 11184813, false},
    };
    for (const Case& c : cases) {
        Reply reply;
        reply.screenshot = Reply::Screenshot{c.mime, std::string(c.length, 'A')};
        const auto shot = reply.screenshotWire();
        EXPECT_EQ(shot.has_value(), c.converted) << c.name;
        if (shot) {
            EXPECT_EQ(shot->mime, ComputerImageMime::png);
            EXPECT_EQ(shot->base64.size(), c.length);
        }
    }
    EXPECT_FALSE(Reply{}.screenshotWire());
}

TEST(BrowserReplyWire, HostCodes) {
    using E = ComputerErrorCode;
    // Codes are compared with case, so "Timeout" is not "timeout". Everything outside the known
    // names, the empty code included, becomes engineFailed.
    const std::pair<std::string, E> cases[] = {
        {"targetChanged", E::staleObservation}, {"staleObservation", E::staleObservation},
        {"notFound", E::notFound},               {"ambiguous", E::ambiguous},
        {"unsupported", E::unsupported},         {"timeout", E::timeout},
        {"cancelled", E::cancelled},             {"Timeout", E::engineFailed},
        {"busy", E::engineFailed},               {"needsPermission", E::engineFailed},
        {"", E::engineFailed},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(Reply::hostCode(code), expected) << code;
    EXPECT_TRUE(Reply::PageFocus({"p", true, true}).isInFront());
    EXPECT_FALSE(Reply::PageFocus({"p", true, false}).isInFront());
}

}  // namespace
}  // namespace qel
