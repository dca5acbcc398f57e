/*
 * Builds single very large messages by name: two that go past a limit and one that must still
 * decode. A text is made only when its case is asked for, so the others take no memory. Each name
 * in largeCaseNames needs a branch in largeCase, which aborts on an unknown one.
 */
#include "LargeCases.h"

#include <cstdlib>

namespace bench {

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// About 100 MB of rectangles (about three million) where 64 are allowed.
std::string manyRects() {
    constexpr std::string_view rect = R"({"x":1,"y":2,"width":30,"height":40.5},)";
    std::string s = R"({"rects":[)";
    s.reserve(100 * kMiB + 64);
    while (s.size() < 100 * kMiB) s += rect;
    // Every rectangle brings its own comma, so the last one is overwritten by the bracket that
    // closes the list.
    s.back() = ']';
    s += '}';
    return s;
}

// A 50 MB file name where 255 scalars are allowed.
std::string longName() {
    std::string s = R"({"id":"file-1","name":")";
    s.reserve(50 * kMiB + 64);
    s.append(50 * kMiB, 'n');
    s += R"(","size":12,"type":"application/pdf"})";
    return s;
}

// An observation with the largest screenshot the wire takes (11184812 Base64 characters).
std::string screenshotReply() {
    std::string s = R"({"ref":{"id":"obs-1","targetRefId":"target:1","version":2,"capturedAt":"2026-03-04T05:06:07.089Z"},)"
                    R"("elements":[{"ref":"e1","role":"AXButton","name":"OK","enabled":true}],"capabilities":[],)"
                    R"("screenshot":{"mime":"image/png","base64":")";
    s.reserve(s.size() + 11184812 + 8);
    // One short of the full length, as the "=" that follows is the last character; the final group
    // is then "QQQ=", which is valid padding.
    s.append(11184811, 'Q');
    s += R"(="}})";
    return s;
}

}  // namespace

std::vector<std::string_view> largeCaseNames() { return {"ListPastLimit", "TextPastBound", "ScreenshotReply"}; }

LargeCase largeCase(std::string_view name) {
    LargeCase c{std::string(name), {}, {}, false};
    if (name == "ListPastLimit") {
        c.type = "WindowDragRegionsPost";
        c.text = manyRects();
    } else if (name == "TextPastBound") {
        c.type = "FileRef";
        c.text = longName();
    } else if (name == "ScreenshotReply") {
        c.type = "ObservationWire";
        c.text = screenshotReply();
        c.decodes = true;
    } else {
        std::abort();
    }
    return c;
}

}  // namespace bench
