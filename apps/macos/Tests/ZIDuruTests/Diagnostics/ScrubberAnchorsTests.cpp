#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Diagnostics/Scrubber/Rules/ScrubberAnchors.h"
#include "Diagnostics/Scrubber/Rules/ScrubberBundleIdRedactor.h"

namespace qel {
namespace {

using DiagnosticsScrubber::AnchorFacts;
using DiagnosticsScrubber::EnvironmentAnchors;

std::vector<std::pair<std::string, std::string>> pairsOf(const std::vector<EnvironmentAnchors::ReplacementPair>& pairs) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : pairs) out.emplace_back(p.source, p.target);
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(ScrubberAnchors, BuildingTheLists) {
    const EnvironmentAnchors anchors({" /Users/ann/ ", "/", "/Users/ann"}, {"/tmp", "/private/tmp/TemporaryItems/"},
                                     {"ab", "admin", "Mac", "qel", "ann", "Ann Lee"}, {"ann", "box.local", "box"});
    EXPECT_EQ(pairsOf(anchors.pathReplacements),
              (Pairs{{"/private/tmp/TemporaryItems", "$TMPDIR"}, {"/Users/ann", "~"}}));
    EXPECT_EQ(pairsOf(anchors.wordReplacements),
              (Pairs{{"box.local", "<host>"}, {"Ann Lee", "<user>"}, {"ann", "<user>"}, {"box", "<host>"}}));
    const auto& annLee = anchors.wordReplacements[1];
    EXPECT_EQ(annLee.lowerASCIIBytes, std::optional<std::string>("ann lee"));
    EXPECT_FALSE(annLee.requiresNonASCII);
    const EnvironmentAnchors accented({}, {}, {"J\xC3\xBCrgen"}, {});
    EXPECT_FALSE(accented.wordReplacements[0].lowerASCIIBytes);
    EXPECT_TRUE(accented.wordReplacements[0].requiresNonASCII);
}

class FakeFacts : public AnchorFacts {
public:
    std::map<std::string, std::string> env;
    std::map<std::string, std::string> links;
    std::optional<std::string> homeFolder() const override { return "/home/ann"; }
    std::optional<std::string> loginName() const override { return "ann"; }
    std::optional<std::string> fullName() const override { return "Ann Lee"; }
    std::optional<std::string> hostName() const override { return "annbox.local"; }
    std::optional<std::string> environment(std::string_view name) const override {
        const auto it = env.find(std::string(name));
        if (it == env.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> resolvingLinks(const std::string& path) const override {
        const auto it = links.find(path);
        if (it == links.end()) return path;
        return it->second;
    }
};

TEST(ScrubberAnchors, MachineFactsWithAndWithoutTmpdir) {
    FakeFacts facts;
    facts.links["/home/ann"] = "/data/home/ann";
    EXPECT_EQ(pairsOf(EnvironmentAnchors::forMachine(facts).pathReplacements),
              (Pairs{{"/data/home/ann", "~"}, {"/home/ann", "~"}}));  // "/tmp" is too short
    facts.env["TMPDIR"] = "/var/tmp/ann-xyz/";
    facts.links["/var/tmp/ann-xyz/"] = "/private/var/tmp/ann-xyz";
    const EnvironmentAnchors anchors = EnvironmentAnchors::forMachine(facts);
    EXPECT_EQ(pairsOf(anchors.pathReplacements), (Pairs{{"/private/var/tmp/ann-xyz", "$TMPDIR"},
                                                        {"/var/tmp/ann-xyz", "$TMPDIR"},
                                                        {"/data/home/ann", "~"},
                                                        {"/home/ann", "~"}}));
    EXPECT_EQ(pairsOf(anchors.wordReplacements),
              (Pairs{{"annbox.local", "<host>"}, {"Ann Lee", "<user>"}, {"annbox", "<host>"}, {"ann", "<user>"}}));
    // The system's facts build without failing.
    EXPECT_NO_THROW(EnvironmentAnchors::current());
}

TEST(BundleIdentifierRedactor, Pseudonyms) {
    namespace R = BundleIdentifierRedactor;
    EXPECT_EQ(R::redact(std::nullopt), std::nullopt);
    EXPECT_EQ(R::redact(""), std::nullopt);
    for (const char* kept : {"com.apple.finder", "com.tavimor.ai", "com.google.Chrome", "com.bytedance.lark", "app#0123abcd"}) {
        EXPECT_EQ(R::redact(kept), std::optional<std::string>(kept)) << kept;
    }
    const auto pseudonym = R::redact("com.google.chrome");
    ASSERT_TRUE(pseudonym);
    EXPECT_EQ(pseudonym->size(), 12u);
    EXPECT_TRUE(pseudonym->starts_with("app#"));
    EXPECT_EQ(R::redact(*pseudonym), pseudonym);
    EXPECT_EQ(R::redact("com.google.chrome"), pseudonym);
    EXPECT_NE(R::redact("com.apple"), std::optional<std::string>("com.apple"));
}

}  // namespace
}  // namespace qel
