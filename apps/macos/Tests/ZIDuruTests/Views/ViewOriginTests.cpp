/*
 * Checks which ai-view URLs name a view document and which identifiers such a document may have.
 * parse() hands the optional result of the URL parser straight on, so a text refused there and one
 * refused by ViewOrigin both end as nullopt. The overload that takes identifiers directly applies
 * its rules to text that is already decoded.
 */
#include "Views/ViewOrigin.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qel {
namespace {

std::optional<ViewDocument> parse(const std::string& text) { return ViewOrigin::document(url::Url::parse(text)); }

TEST(ViewOrigin, ParsesViewUrls) {
    struct Case {
        std::string text;
        std::optional<ViewDocument> document;
    };
    // 256 characters is the longest second identifier accepted, and one more is refused. For the
    // first identifier the limit is 128, checked by the 129 row and the last line of this test.
    const std::string longCall(256, 'c');
    // The path is split before escapes are decoded, so %2F%2E gives the identifier "/." instead of
    // another segment. Decoded text is then checked: a lone "." or "..", control characters
    // (%C2%85 is U+0085) and bytes that are not UTF-8 are refused. The first identifier does not
    // accept a dot or a percent sign. Even an empty port after the host is refused.
    const Case cases[] = {
        {"ai-view://view/t_1/call-9", ViewDocument{"t_1", "call-9", ViewSurface::window}},
        {"ai-view://view/t_1/call-9/widget", ViewDocument{"t_1", "call-9", ViewSurface::widget}},
        {"AI-VIEW://view/t_1/call-9?x=1#y", ViewDocument{"t_1", "call-9", ViewSurface::window}},
        {"ai-view://view/t/%2F%2E", ViewDocument{"t", "/.", ViewSurface::window}},
        {"ai-view://view/t/a%20b%C3%A9", ViewDocument{"t", "a bé", ViewSurface::window}},
        {"ai-view://view/t/" + longCall, ViewDocument{"t", longCall, ViewSurface::window}},
        {"ai-view://view/t/" + longCall + "c", std::nullopt},
        {"ai-view://view/t/c/other", std::nullopt},
        {"ai-view://view/t/c/widget/x", std::nullopt},
        {"ai-view://view/t/c/", std::nullopt},
        {"ai-view://view/t", std::nullopt},
        {"ai-view://View/t/c", std::nullopt},
        {"ai-view://view:1/t/c", std::nullopt},
        {"ai-view://view:/t/c", std::nullopt},
        {"ai-view://u@view/t/c", std::nullopt},
        {"ai-views://view/t/c", std::nullopt},
        {"ai-view:/t/c", std::nullopt},
        {"ai-view://view/t/.", std::nullopt},
        {"ai-view://view/t/%2E%2E", std::nullopt},
        {"ai-view://view/t/%2E", std::nullopt},
        {"ai-view://view/t/a%0Ab", std::nullopt},
        {"ai-view://view/t/a%C2%85", std::nullopt},
        {"ai-view://view/t/a%7F", std::nullopt},
        {"ai-view://view/t/%FF", std::nullopt},
        {"ai-view://view/t/%G1", std::nullopt},
        {"ai-view://view/t.x/c", std::nullopt},
        {"ai-view://view/t%25/c", std::nullopt},
        {"ai-view://view//c", std::nullopt},
        {"ai-view://view/" + std::string(129, 't') + "/c", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse(c.text), c.document);
    }
    EXPECT_EQ(ViewOrigin::document(std::nullopt), std::nullopt);
    EXPECT_TRUE(parse("ai-view://view/" + std::string(128, 't') + "/c"));
}

TEST(ViewOrigin, ValidatesIdentifiersGivenDirectly) {
    // The slash and the space need no escaping here because nothing is split or decoded.
    EXPECT_TRUE(ViewOrigin::document("A-z_09", "x/y z", ViewSurface::widget));
    EXPECT_FALSE(ViewOrigin::document("", "c", ViewSurface::window));
    EXPECT_FALSE(ViewOrigin::document("t", "", ViewSurface::window));
    EXPECT_FALSE(ViewOrigin::document("t", "..", ViewSurface::window));
    EXPECT_FALSE(ViewOrigin::document("t", "bad\xFF", ViewSurface::window));
    // A non-ASCII letter is refused in the first identifier, while the second may hold one, as the
    // "a bé" row above shows.
    EXPECT_FALSE(ViewOrigin::document("tä", "c", ViewSurface::window));
    // Equal documents must have equal hashes, or lookups in hashed containers would miss them.
    EXPECT_EQ(ViewDocumentHash{}(*ViewOrigin::document("t", "c", ViewSurface::window)),
              ViewDocumentHash{}(ViewDocument{"t", "c", ViewSurface::window}));
}

}  // namespace
}  // namespace qel
