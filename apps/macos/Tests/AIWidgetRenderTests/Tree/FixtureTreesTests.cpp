// Every tree the decoder accepts among the wire fixtures renders in every scheme and mode, and no meter
// in it draws a fraction outside 0...1 (the extreme bounds of the gauge fixtures included).

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "Tree/WidgetRenderer.h"
#include "View/ViewDump.h"
#include "platform/json/Record.h"

namespace qel::widgets {
namespace {

// The fixture line's "input" member, as written.
std::optional<std::string> inputOf(const std::string& line) {
    const std::string open = "\"input\":";
    const auto start = line.find(open);
    const auto end = line.rfind(",\"expect\":");
    if (start == std::string::npos || end == std::string::npos || end < start) return std::nullopt;
    return line.substr(start + open.size(), end - start - open.size());
}

void expectFractionsInRange(const std::string& dump, const std::string& where) {
    const std::string key = "fraction=";
    for (auto at = dump.find(key); at != std::string::npos; at = dump.find(key, at + 1)) {
        const double f = std::strtod(dump.c_str() + at + key.size(), nullptr);
        EXPECT_TRUE(f >= 0 && f <= 1) << where << ": " << dump.substr(at, 24);
    }
    EXPECT_EQ(dump.find("=nan"), std::string::npos) << where;
}

TEST(FixtureTreesTest, EveryAcceptedTreeRendersWithMetersInRange) {
    std::ifstream in(QEL_WIDGET_NODE_FIXTURES);
    ASSERT_TRUE(in) << QEL_WIDGET_NODE_FIXTURES;
    bool renderedAny = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"type\":\"WidgetNode\"") == std::string::npos) continue;
        const auto input = inputOf(line);
        if (!input) continue;
        std::optional<WidgetNode> node;
        try {
            node = json::decode<WidgetNode>(*input);
        } catch (const std::exception&) {
            continue;  // a refused input: the decoder's fixtures cover it
        }
        for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            for (RenderingMode mode : {RenderingMode::fullColor, RenderingMode::accented, RenderingMode::vibrant}) {
                const RenderEnvironment env{WidgetAccent::fromHex("#336699"), scheme, mode, HostFamily::systemLarge};
                const std::string text = ui::dump(render(*node, WidgetRenderContext::inert, env));
                EXPECT_FALSE(text.empty()) << *input;
                expectFractionsInRange(text, *input);
                renderedAny = true;
            }
        }
    }
    EXPECT_TRUE(renderedAny);
}

}  // namespace
}  // namespace qel::widgets
