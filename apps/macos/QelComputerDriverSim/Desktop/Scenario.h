#pragma once
// The simulated desktop's scenario file: processes, windows (front to back), their accessibility trees
// and the window server's state. Read strictly through the record machinery: an unknown member is an
// error, so a typo in a scenario fails loudly instead of being ignored.
//
//   {"processes":[{"pid":100,"bundleId":"com.example.notes","frameworks":["Electron Framework.framework"],
//                  "focusedWindow":11}],
//    "windows":[{"id":11,"owner":100,"bounds":{"x":0,"y":0,"width":400,"height":300},
//                "tree":{"role":"AXWindow","title":"Notes","children":[{"role":"AXTextField", ...}]}}]}

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Record.h"

namespace qel {

struct SimRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimRect::x>("x"), field<&SimRect::y>("y"), field<&SimRect::width>("width"),
                     field<&SimRect::height>("height"));
    }
};

// An accessibility action of an element: its status, an effect, a delay, or a hang until released.
struct SimAction {
    std::string name;                    // "AXPress"
    std::optional<std::int64_t> status;  // answered status; default 0
    std::optional<std::string> effect;   // "toggle" (flips a boolean value), "focus", or a text set as value
    std::optional<double> delaySeconds;  // slept on the desktop's clock before answering
    std::optional<bool> hang;            // blocks until the desktop releases its hangs

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimAction::name>("name"), field<&SimAction::status>("status"),
                     field<&SimAction::effect>("effect"), field<&SimAction::delaySeconds>("delaySeconds"),
                     field<&SimAction::hang>("hang"));
    }
};

struct SimNode {
    std::string role;
    std::optional<std::string> subrole;
    std::optional<std::string> identifier;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> value;   // a text value
    std::optional<double> numberValue;  // a number value
    std::optional<bool> boolValue;      // a boolean value
    std::optional<SimRect> frame;       // global screen points
    std::optional<bool> enabled;
    std::optional<bool> focused;  // the application's focused element
    std::optional<bool> minimized;
    std::optional<bool> fullScreen;
    std::optional<std::vector<std::string>> settable;
    std::optional<std::vector<std::string>> refusedWrites;  // settable, yet writing them fails (cannotComplete)
    std::optional<std::vector<SimAction>> actions;
    std::optional<std::string> color;           // "#rrggbb" painted over its frame in captures
    std::optional<double> appearsAfterSeconds;  // hidden until this long after web accessibility was switched on
    std::optional<bool> listsItself;            // a broken tree: the element is its own first child
    std::optional<bool> infiniteWidth;          // reports an infinite width with its frame
    std::optional<std::vector<SimNode>> children;

    static constexpr auto members() {
        using namespace json::decl;
        return table(
            field<&SimNode::role>("role"), field<&SimNode::subrole>("subrole"),
            field<&SimNode::identifier>("identifier"), field<&SimNode::title>("title"),
            field<&SimNode::description>("description"), field<&SimNode::value>("value"),
            field<&SimNode::numberValue>("numberValue"), field<&SimNode::boolValue>("boolValue"),
            field<&SimNode::frame>("frame"), field<&SimNode::enabled>("enabled"), field<&SimNode::focused>("focused"),
            field<&SimNode::minimized>("minimized"), field<&SimNode::fullScreen>("fullScreen"),
            field<&SimNode::settable>("settable"), field<&SimNode::refusedWrites>("refusedWrites"),
            field<&SimNode::actions>("actions"), field<&SimNode::color>("color"),
            field<&SimNode::appearsAfterSeconds>("appearsAfterSeconds"), field<&SimNode::listsItself>("listsItself"),
            field<&SimNode::infiniteWidth>("infiniteWidth"), field<&SimNode::children>("children"));
    }
};

struct SimProcess {
    std::int64_t pid = 0;
    std::optional<std::int64_t> serial;  // process serial number; default pid + 0x10000
    std::optional<std::string> bundleId;
    std::optional<std::vector<std::string>> frameworks;  // created as folders in a temporary bundle
    std::optional<std::vector<std::string>> infoKeys;    // keys of the bundle's information dictionary
    std::optional<bool> noBundle;                        // running without a bundle location
    std::optional<bool> hidden;
    std::optional<bool> ignoresFocusRecords;         // posted focus records change nothing
    std::optional<bool> refusesManualAccessibility;  // both web accessibility switches fail
    std::optional<std::int64_t> focusedWindow;
    std::optional<bool> hangsOnRead;  // attribute reads of its elements block until released
    std::optional<SimNode> menuBar;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimProcess::pid>("pid"), field<&SimProcess::serial>("serial"),
                     field<&SimProcess::bundleId>("bundleId"), field<&SimProcess::frameworks>("frameworks"),
                     field<&SimProcess::infoKeys>("infoKeys"), field<&SimProcess::noBundle>("noBundle"),
                     field<&SimProcess::hidden>("hidden"),
                     field<&SimProcess::ignoresFocusRecords>("ignoresFocusRecords"),
                     field<&SimProcess::refusesManualAccessibility>("refusesManualAccessibility"),
                     field<&SimProcess::focusedWindow>("focusedWindow"), field<&SimProcess::hangsOnRead>("hangsOnRead"),
                     field<&SimProcess::menuBar>("menuBar"));
    }
};

struct SimWindow {
    std::int64_t id = 0;
    std::int64_t owner = 0;
    SimRect bounds;
    std::optional<std::int64_t> layer;
    std::optional<bool> onScreen;                     // default true
    std::optional<std::vector<std::int64_t>> spaces;  // default [1]
    std::optional<bool> occlusionNotifications;       // the current setting; default true
    std::optional<std::int64_t> occlusionStatus;      // status of switching it; default 0
    std::optional<std::string> color;                 // "#rrggbb" background in captures
    std::optional<bool> transparent;                  // captures are fully transparent
    std::optional<double> scale;                      // pixels per point in captures; default 2
    std::optional<bool> unlisted;                     // not among the application's AXWindows
    std::optional<std::int64_t> dragImageAfterStep;   // a drag-image window opens after this many drag steps
    std::optional<SimNode> tree;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimWindow::id>("id"), field<&SimWindow::owner>("owner"),
                     field<&SimWindow::bounds>("bounds"), field<&SimWindow::layer>("layer"),
                     field<&SimWindow::onScreen>("onScreen"), field<&SimWindow::spaces>("spaces"),
                     field<&SimWindow::occlusionNotifications>("occlusionNotifications"),
                     field<&SimWindow::occlusionStatus>("occlusionStatus"), field<&SimWindow::color>("color"),
                     field<&SimWindow::transparent>("transparent"), field<&SimWindow::scale>("scale"),
                     field<&SimWindow::unlisted>("unlisted"),
                     field<&SimWindow::dragImageAfterStep>("dragImageAfterStep"), field<&SimWindow::tree>("tree"));
    }
};

struct SimScenario {
    std::optional<bool> trusted;  // default true
    std::optional<bool> secureInput;
    std::optional<std::int64_t> connectionId;               // default 1; 0 fails the self-test
    std::optional<std::vector<std::string>> hiddenSymbols;  // private functions the lookup does not find
    std::optional<std::int64_t> frontPid;
    std::optional<std::int64_t> keyFocusPid;
    std::optional<std::vector<std::int64_t>> shownSpaces;  // default [1]
    std::optional<bool> batchReadFails;                    // the batched attribute read answers an error
    std::optional<std::int64_t> failEventCreationAfter;    // events after this many creations cannot be created
    std::optional<std::string> bundleIdentifier;           // the driver's own main bundle
    std::vector<SimProcess> processes;
    std::vector<SimWindow> windows;

    static constexpr auto members() {
        using namespace json::decl;
        return table(field<&SimScenario::trusted>("trusted"), field<&SimScenario::secureInput>("secureInput"),
                     field<&SimScenario::connectionId>("connectionId"),
                     field<&SimScenario::hiddenSymbols>("hiddenSymbols"), field<&SimScenario::frontPid>("frontPid"),
                     field<&SimScenario::keyFocusPid>("keyFocusPid"), field<&SimScenario::shownSpaces>("shownSpaces"),
                     field<&SimScenario::batchReadFails>("batchReadFails"),
                     field<&SimScenario::failEventCreationAfter>("failEventCreationAfter"),
                     field<&SimScenario::bundleIdentifier>("bundleIdentifier"),
                     field<&SimScenario::processes>("processes"), field<&SimScenario::windows>("windows"));
    }
};

// Reads a scenario; throws json::DecodingError.
SimScenario decodeScenario(std::string_view text);

}  // namespace qel
