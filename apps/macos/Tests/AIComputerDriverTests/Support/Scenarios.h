#pragma once
// Scenario files for the driver's tests, written to a temporary folder, and small builders of requests.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace qel::test
