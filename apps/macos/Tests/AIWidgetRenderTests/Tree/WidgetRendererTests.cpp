// The tree renderer through its dumps: every node kind with its defaults, the depth cut, layout
// priorities, pictures and links through the context, and the accent a render resolves.

#include <gtest/gtest.h>

#include <memory>

#include "Support/Golden.h"
#include "Support/Trees.h"
#include "Tree/WidgetRenderer.h"
#include "View/ViewDump.h"

namespace qel::widgets {
namespace {

using test::expectGolden;
using test::tree;

const RenderEnvironment kLight{};

// Ten zero bytes are no decodable PNG, so rendering and dumping have to carry the picture along
// without reading its pixels.
ui::Picture fakePicture() {
    return ui::Picture{std::string(ui::Picture::png), 4, 2, 1,
                       std::make_shared<const std::vector<unsigned char>>(std::vector<unsigned char>(10, 0))};
}

// A context that knows one picture and links every route under "app://".
WidgetRenderContext knowing() {
    WidgetRenderContext c;
    // Knowing a single source lets one tree reach both outcomes: cover.png yields a picture, while
    // missing.png yields nothing and takes the fallback.
    c.image = [](const std::string& src) -> std::optional<ui::Picture> {
        if (src == "cover.png") return fakePicture();
        return std::nullopt;
    };
    c.link = [](const std::string& route) -> std::optional<std::string> { return "app://x" + route; };
    return c;
}

// Shared by three golden tests, so a change here changes all of their expected dumps. Several
// kinds appear once with options and once nearly bare, to show the defaults beside the explicit
// values. It also holds the awkward inputs: symbol names that do not exist, a missing picture, a
// date with an offset, a negative bar and a chart without points.
const char* const kEveryKind = R"({"type":"vstack","children":[
  {"type":"text","text":"Title","style":"headline","weight":"bold","color":"accent","lineLimit":2},
  {"type":"text","text":"plain"},
  {"type":"hstack","alignment":"top","spacing":4,"padding":8,"background":"accent","children":[
    {"type":"symbol","name":"star.fill","size":24,"color":"warning"},
    {"type":"symbol","name":"no.such.symbol"},
    {"type":"spacer"},
    {"type":"spacer","minLength":3},
    {"type":"divider"}]},
  {"type":"zstack","alignment":"bottomTrailing","spacing":12,"background":"containerBackground","children":[
    {"type":"image","src":"cover.png","contentMode":"fill","width":40,"height":20},
    {"type":"image","src":"missing.png"}]},
  {"type":"gauge","value":50,"min":0,"max":200,"label":"Half of half","style":"circular","color":"success"},
  {"type":"gauge","value":5},
  {"type":"progress","value":0.5,"label":"Loading"},
  {"type":"date","date":"2025-01-01T10:00:00Z","style":"relative","textStyle":"title2","color":"destructive"},
  {"type":"date","date":"2025-01-01T10:00:00+02:00","style":"timer"},
  {"type":"list","rows":[
    {"title":"One","subtitle":"first","symbol":"checkmark","trailing":"9:00","color":"success"},
    {"title":"Two","symbol":"unknown.symbol"},
    {"title":"Three"}]},
  {"type":"chart","kind":"bar","points":[{"x":"Mon","y":1},{"x":"Tue","y":2.5},{"x":"Wed","y":-1}]},
  {"type":"chart","kind":"line","points":[],"color":"secondary"},
  {"type":"link","route":"/open","child":{"type":"text","text":"Open"}}
]})";

TEST(WidgetRendererTest, EveryNodeKindWithItsDefaults) {
    expectGolden("tree-every-kind-light", ui::dump(render(tree(kEveryKind), knowing(), kLight)));
}

// The same tree as in the test before, but with a context that supplies neither pictures nor
// links. The two searches state that rule on their own, so it holds even if the golden text is
// replaced.
TEST(WidgetRendererTest, InertContextDrawsPhotoSymbolsAndNoLinks) {
    const auto view = render(tree(kEveryKind), WidgetRenderContext::inert, kLight);
    const std::string text = ui::dump(view);
    EXPECT_EQ(text.find("link "), std::string::npos);
    EXPECT_EQ(text.find("image image/"), std::string::npos);
    expectGolden("tree-every-kind-inert", text);
}

// Only the environment differs from the light test, so a difference between the two golden dumps
// comes from the scheme, the accent or the host family.
TEST(WidgetRendererTest, DarkSchemeWithAnAppAccent) {
    const RenderEnvironment dark{WidgetAccent::fromHex("#1E90FF"), ColorScheme::dark, RenderingMode::fullColor,
                                 HostFamily::systemLarge};
    expectGolden("tree-every-kind-dark-accent", ui::dump(render(tree(kEveryKind), knowing(), dark)));
}

TEST(WidgetRendererTest, NineNestedStacksDrawEight) {
    std::string json = R"({"type":"text","text":"leaf"})";
    // Wraps from the inside out: after nine rounds the text sits below nine stacks. Eight are
    // drawn, so the cut falls above the leaf and its text must be missing from the dump.
    for (int i = 0; i < 9; ++i) json = R"({"type":"vstack","children":[)" + json + "]}";
    // Built in code: the snapshot reader would refuse this depth.
    const std::string text = ui::dump(render(tree(json), WidgetRenderContext::inert, kLight));
    expectGolden("tree-depth-cut", text);
    EXPECT_EQ(text.find("leaf"), std::string::npos);
}

// The children cover the rule from both sides: a list, a link to one and a link to a link to one
// count, while a stack that merely contains a list does not. The list inside the inner vstack is
// judged again as a child of that stack; the one inside the hstack has no vertical stack as its
// parent.
TEST(WidgetRendererTest, OnlyListsAndLinksToListsGetPriorityInVerticalStacks) {
    const char* json = R"({"type":"vstack","children":[
      {"type":"text","text":"t"},
      {"type":"list","rows":[]},
      {"type":"link","route":"/a","child":{"type":"list","rows":[]}},
      {"type":"link","route":"/a","child":{"type":"link","route":"/b","child":{"type":"list","rows":[]}}},
      {"type":"vstack","children":[{"type":"list","rows":[]}]},
      {"type":"hstack","children":[{"type":"list","rows":[]}]}]})";
    expectGolden("tree-priorities", ui::dump(render(tree(json), knowing(), kLight)));
}

// Counts calls per node, not per source: a.png stands in two nodes and is asked for twice, and
// b.png makes three. The second render doubles both counters to 6 and 2, so no answer is kept
// between renders.
TEST(WidgetRendererTest, ContextIsAskedOncePerNodeEachRender) {
    int images = 0;
    int links = 0;
    WidgetRenderContext c;
    c.image = [&](const std::string&) -> std::optional<ui::Picture> {
        ++images;
        return std::nullopt;
    };
    // Refusing the link must not drop its child: b.png below it is still asked for, which is the
    // third image call.
    c.link = [&](const std::string&) -> std::optional<std::string> {
        ++links;
        return std::nullopt;
    };
    const auto node = tree(R"({"type":"hstack","children":[{"type":"image","src":"a.png"},{"type":"image","src":"a.png"},
        {"type":"link","route":"/x","child":{"type":"image","src":"b.png"}}]})");
    render(node, c, kLight);
    EXPECT_EQ(images, 3);
    EXPECT_EQ(links, 1);
    render(node, c, kLight);
    EXPECT_EQ(images, 6);
    EXPECT_EQ(links, 2);
}

// A default-built context has no callbacks set, so the renderer has to check each one before
// calling it. Comparing with the inert dump covers both the link and the picture inside it.
TEST(WidgetRendererTest, ContextWithoutCallbacksActsInert) {
    const auto node = tree(R"({"type":"link","route":"/x","child":{"type":"image","src":"b.png"}})");
    EXPECT_EQ(ui::dump(render(node, WidgetRenderContext{}, kLight)),
              ui::dump(render(node, WidgetRenderContext::inert, kLight)));
}

// Children of a zstack lie on top of each other, so there is no gap for spacing to fill. Two dumps
// are compared directly, which keeps the test independent of how a divider is drawn.
TEST(WidgetRendererTest, ZstackSpacingChangesNothing) {
    EXPECT_EQ(ui::dump(render(tree(R"({"type":"zstack","spacing":12,"children":[{"type":"divider"}]})"),
                              WidgetRenderContext::inert, kLight)),
              ui::dump(render(tree(R"({"type":"zstack","children":[{"type":"divider"}]})"),
                              WidgetRenderContext::inert, kLight)));
}

// The node is made directly, without the JSON decoder, so the renderer itself meets text that is
// no date. It must answer with an empty view rather than throw.
TEST(WidgetRendererTest, UnparsableDateInACodeBuiltTreeDrawsNothing) {
    WidgetNode node{WidgetNode::Date{"yesterday", WidgetDateStyle::time, std::nullopt, std::nullopt}};
    EXPECT_EQ(ui::dump(render(node, WidgetRenderContext::inert, kLight)), "empty\n");
}

TEST(WidgetRendererTest, ALinkChainDeeperThanTheCutStillCountsAsAList) {
    WidgetNode node{WidgetNode::List{}};
    // Each round moves the node into a new link and assigns that link back, giving 200 links with
    // the list innermost.
    for (int i = 0; i < 200; ++i) node = WidgetNode{WidgetNode::Link{"/x", WidgetNodeBox(std::move(node))}};
    WidgetNode::Vstack stack;
    stack.children.push_back(node);
    const ui::View view = render(WidgetNode{stack}, WidgetRenderContext::inert, kLight);
    const std::string text = ui::dump(view);
    // The list lies far below the depth at which drawing stops, yet the stack still gives its
    // child priority. The search for a list therefore follows the links on its own, not limited by
    // the drawing cut.
    EXPECT_NE(text.find(".priority 1"), std::string::npos);
}

}  // namespace
}  // namespace qel::widgets
