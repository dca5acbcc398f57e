#pragma once
// Headless Chromium driven over its DevTools pipe (--remote-debugging-pipe: commands on the child's
// descriptor 3, answers and events on 4, each message ended by a NUL byte). One browser process serves
// every page, so a run costs one start-up rather than one per picture. Every wait is bounded by the
// deadline given at start; a browser that misses it is killed with its process group. Failures throw
// std::runtime_error with what went wrong.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace qel::shots {

struct CardRect {
    std::string name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

class HeadlessChromium {
public:
    struct Options {
        std::string program = "/usr/bin/chromium";
        std::filesystem::path userDataDir;  // private to this run
        std::filesystem::path log;          // the browser's standard error
        std::chrono::steady_clock::time_point deadline;
    };

    explicit HeadlessChromium(const Options& options);
    ~HeadlessChromium();
    HeadlessChromium(const HeadlessChromium&) = delete;
    HeadlessChromium& operator=(const HeadlessChromium&) = delete;

    // Loads the page in a viewport `width` points wide at `scale` device pixels per point, and waits for
    // its load event and its fonts.
    void load(const std::string& url, int width, double scale);
    // Runs a script expression in the page; answers its value, which must be a string.
    std::string evaluate(std::string_view expression);
    // The PNG bytes of one area of the page, in device pixels.
    std::string screenshot(const CardRect& area);

private:
    json::Document call(std::string_view method, std::string_view params, bool inPage = true);
    json::Document next();
    void send(const std::string& message);
    // Asks the browser to close, waits a little for its pipe to end, then kills its process group.
    void shutdown();
    void noteEvent(const json::Document& message);

    std::chrono::steady_clock::time_point deadline_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::string buffer_;
    std::int64_t nextId_ = 1;
    std::string session_;
    bool loaded_ = false;
};

}  // namespace qel::shots
