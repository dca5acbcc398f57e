#pragma once
// Scenario files for the driver's tests, written to a temporary folder, and small builders of requests.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Protocol/DriverEnvelopes.h"

namespace qel::test {

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("qel-driver-test-" + std::to_string(getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const std::string& name, const std::string& contents) const {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    std::string root() const { return path_.string(); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

inline DriverRequestFrame frame(std::int64_t id, DriverRequest request) {
    DriverRequestFrame f;
    f.id = id;
    f.request = std::move(request);
    return f;
}

inline DriverRequest performRequest(DriverTarget target, DriverPrimitive primitive, std::vector<DriverRoute> routes,
                                    double deadline = 5000, bool userTyped = false) {
    DriverPerformRequest p;
    p.target = target;
    p.primitive = std::move(primitive);
    p.routeAllow = std::move(routes);
    p.deadlineMilliseconds = deadline;
    p.userTypedWithinGuard = userTyped;
    return DriverRequest::perform(std::move(p));
}

// A notes app (pid 100, window 11, front and key) and a mail app (pid 200, window 21) in the background.
inline const char* twoAppsScenario = R"({
  "frontPid": 100, "keyFocusPid": 100,
  "processes": [
    {"pid": 100, "bundleId": "com.example.notes", "focusedWindow": 12},
    {"pid": 200, "bundleId": "com.example.mail", "focusedWindow": 21}
  ],
  "windows": [
    {"id": 12, "owner": 100, "bounds": {"x": 0, "y": 0, "width": 300, "height": 200}},
    {"id": 11, "owner": 100, "bounds": {"x": 40, "y": 60, "width": 640, "height": 420},
     "tree": {"role": "AXWindow", "title": "Notes", "children": [
       {"role": "AXTextField", "identifier": "field", "frame": {"x": 60, "y": 130, "width": 400, "height": 28},
        "settable": ["AXValue", "AXFocused", "AXSelectedText"], "focused": true},
       {"role": "AXButton", "identifier": "ok", "title": "OK", "frame": {"x": 480, "y": 130, "width": 80, "height": 28},
        "actions": [{"name": "AXPress", "effect": "pressed"}]},
       {"role": "AXButton", "identifier": "stuck", "title": "Stuck",
        "actions": [{"name": "AXPress", "hang": true}]}
     ]}},
    {"id": 21, "owner": 200, "bounds": {"x": 500, "y": 80, "width": 600, "height": 400},
     "tree": {"role": "AXWindow", "title": "Inbox", "children": [{"role": "AXButton", "title": "Reply"}]}}
  ]
})";

// The same desktop with mail (pid 200) an application whose accessibility reads block until released.
inline std::string hungMailScenario() {
    std::string scenario = twoAppsScenario;
    const std::string mail = R"("bundleId": "com.example.mail",)";
    scenario.replace(scenario.find(mail), mail.size(), mail + R"( "hangsOnRead": true,)");
    return scenario;
}

// One application (pid 100) with a window (11) of `buttons` buttons whose titles hold `titleBytes`: its
// snapshot's answer is far larger than the request for it.
inline std::string largeWindowScenario(int buttons, int titleBytes) {
    std::string children;
    for (int i = 0; i < buttons; ++i) {
        children += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" +
                    std::string(static_cast<std::size_t>(titleBytes), 'x') + std::to_string(i) + "\"}";
    }
    return R"({"processes":[{"pid":100}],"windows":[{"id":11,"owner":100,)"
           R"("bounds":{"x":0,"y":0,"width":400,"height":300},)"
           R"("tree":{"role":"AXWindow","children":[)" +
           children + "]}}]}";
}

// The kinds of work that hang in an application: a press that hangs (its own deadline ten minutes), and
// a probe, a snapshot and a typed text of an application whose reads hang.
enum class HungKind { press, probe, snapshot, text };

// App A (pid 100, window 11) whose snapshot answers `answerBytes` or so; app C (pid 150, window 15), an
// unrelated application that answers; and `hung.size()` applications (pid 300 + i, window 3000 + i),
// each with a button whose press hangs, and whose reads hang unless its work is a press.
inline std::string hungNeighboursScenario(std::size_t answerBytes, const std::vector<HungKind>& hung) {
    constexpr std::size_t titleBytes = 1000;
    std::string processes = R"({"pid":100},{"pid":150})";
    std::string windows = R"({"id":11,"owner":100,"bounds":{"x":0,"y":0,"width":400,"height":300},)"
                          R"("tree":{"role":"AXWindow","children":[)";
    for (std::size_t i = 0; i * (titleBytes + 200) < answerBytes; ++i) {
        windows += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" + std::string(titleBytes, 'x') +
                   std::to_string(i) + "\"}";
    }
    windows += R"(]}},{"id":15,"owner":150,"bounds":{"x":0,"y":0,"width":400,"height":300},)"
               R"("tree":{"role":"AXWindow","children":[{"role":"AXButton","title":"Go"}]}})";
    for (std::size_t i = 0; i < hung.size(); ++i) {
        const auto pid = std::to_string(300 + i);
        processes += R"(,{"pid":)" + pid + (hung[i] == HungKind::press ? "" : R"(,"hangsOnRead":true)") + "}";
        windows += R"(,{"id":)" + std::to_string(3000 + i) + R"(,"owner":)" + pid +
                   R"(,"bounds":{"x":0,"y":0,"width":400,"height":300},"tree":{"role":"AXWindow","children":[)"
                   R"({"role":"AXButton","identifier":"stuck","title":"Stuck",)"
                   R"("actions":[{"name":"AXPress","hang":true}]}]}})";
    }
    return R"({"processes":[)" + processes + R"(],"windows":[)" + windows + "]}";
}

// App A (pid 100, window 11) whose snapshot answers `fillBytes` or so, and `slow` applications (pid
// 300 + i, window 3000 + i) whose snapshots answer `answerBytes` or so once their reads, which wait until
// the desktop releases its hangs, go on: slow applications whose work is under way.
inline std::string slowApplicationsScenario(std::size_t fillBytes, int slow, std::size_t answerBytes) {
    constexpr std::size_t titleBytes = 1000;
    const auto buttons = [&](std::size_t bytes) {
        std::string children;
        for (std::size_t i = 0; i * (titleBytes + 200) < bytes; ++i) {
            children += std::string(i ? "," : "") + R"({"role":"AXButton","title":")" +
                        std::string(titleBytes, 'x') + std::to_string(i) + "\"}";
        }
        return children;
    };
    std::string processes = R"({"pid":100})";
    std::string windows = R"({"id":11,"owner":100,"bounds":{"x":0,"y":0,"width":400,"height":300},)"
                          R"("tree":{"role":"AXWindow","children":[)" +
                          buttons(fillBytes) + "]}}";
    const auto slowChildren = buttons(answerBytes);
    for (int i = 0; i < slow; ++i) {
        const auto pid = std::to_string(300 + i);
        processes += R"(,{"pid":)" + pid + R"(,"hangsOnRead":true})";
        windows += R"(,{"id":)" + std::to_string(3000 + i) + R"(,"owner":)" + pid +
                   R"(,"bounds":{"x":0,"y":0,"width":400,"height":300},"tree":{"role":"AXWindow","children":[)" +
                   slowChildren + "]}}";
    }
    return R"({"processes":[)" + processes + R"(],"windows":[)" + windows + "]}";
}

}  // namespace qel::test
