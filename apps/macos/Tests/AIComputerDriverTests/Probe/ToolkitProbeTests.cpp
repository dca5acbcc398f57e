/*
 * Checks how a window's toolkit is classified, using simulated processes and accessibility trees.
 * Each table row is pasted into a JSON scenario, a fixture is built from it, window 1 of pid 10 is
 * resolved, and the probe's toolkit and web-area results are compared with the row. A last
 * scenario, outside the table, covers the depth limit of the tree search.
 */
#include <gtest/gtest.h>

#include "Probe/ToolkitProbe.h"
#include "Support/SimFixture.h"

namespace qel {
namespace {

struct ProbeCase {
    const char* name;
    const char* process;  // the process object of pid 10
    // Pasted between the brackets of the window's children array, so it holds bare objects without
    // brackets of its own.
    const char* children;
    DriverToolkit toolkit;
    // Expected independently of the toolkit: the cef row finds a web area yet stays cef, while the
    // same tree with no frameworks gives webKit.
    bool webArea;
};

TEST(ToolkitProbe, ClassifiesByFrameworksThenByTheTree) {
    const char* button = R"({"role":"AXButton"})";
    const char* web = R"({"role":"AXWebArea"})";
    std::string deepGroups = R"({"role":"AXButton"})";
    // Each pass wraps the previous text in one more group. With the window at depth 0, four passes
    // fill depths 1 to 4 and push the button to depth 5.
    for (int i = 0; i < 4; ++i) deepGroups = R"({"role":"AXGroup","children":[)" + deepGroups + "]}";
    const ProbeCase cases[] = {
        {"electronBeforeChrom", R"({"pid":10,"frameworks":["Chromium Helper","Electron Framework.framework"]})", button,
         DriverToolkit::electron, false},
        {"cef", R"({"pid":10,"frameworks":["Chromium Embedded Framework.framework"]})", web, DriverToolkit::cef, true},
        {"libcefMatchesNoRule", R"({"pid":10,"frameworks":["libcef.dylib"]})", button, DriverToolkit::appKit, false},
        {"qtWithoutChildren", R"({"pid":10,"frameworks":["QtCore.framework"]})", "", DriverToolkit::qt, false},
        {"java", R"({"pid":10,"frameworks":["libjvm.dylib"]})", button, DriverToolkit::java, false},
        {"flutter", R"({"pid":10,"frameworks":["FlutterMacOS.framework"]})", button, DriverToolkit::flutter, false},
        {"catalystWithWeb", R"({"pid":10,"infoKeys":["UIDeviceFamily"]})", web, DriverToolkit::catalyst, true},
        {"webKit", R"({"pid":10})", web, DriverToolkit::webKit, true},
        {"onlyGroupsDownToFour", R"({"pid":10})", R"({"role":"AXGroup","children":[{"role":"AXGroup"}]})",
         DriverToolkit::opaque, false},
        {"noBundleStillReadsTheTree", R"({"pid":10,"noBundle":true})", button, DriverToolkit::appKit, false},
    };
    for (const auto& c : cases) {
        const std::string scenario = std::string(R"({"processes":[)") + c.process +
                                     R"(],"windows":[{"id":1,"owner":10,"bounds":{"x":0,"y":0,"width":10,"height":10},
            "tree":{"role":"AXWindow","children":[)" +
                                     c.children + "]}}]}";
        // A fresh fixture for each row keeps one simulated desktop from affecting the next.
        test::SimFixture sim(scenario);
        const auto window = driver::WindowResolver::resolve(sim.engine->env, 10, 1)->window;
        const auto result = driver::ToolkitProbe::classify(sim.engine->env, 10, window);
        // A mismatch doesn't stop the loop, so the row's name is needed to tell which one failed.
        EXPECT_EQ(result.toolkit, c.toolkit) << c.name;
        EXPECT_EQ(result.webArea, c.webArea) << c.name;
    }
    // A button at depth 5 under groups does not make the window usable.
    test::SimFixture deep(std::string(R"({"processes":[{"pid":10}],"windows":[{"id":1,"owner":10,
      "bounds":{"x":0,"y":0,"width":10,"height":10},"tree":{"role":"AXWindow","children":[)") +
                          deepGroups + "]}}]}");
    const auto window = driver::WindowResolver::resolve(deep.engine->env, 10, 1)->window;
    EXPECT_EQ(driver::ToolkitProbe::classify(deep.engine->env, 10, window).toolkit, DriverToolkit::opaque);
}

}  // namespace
}  // namespace qel
