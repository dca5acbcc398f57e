#pragma once
// The Markdown text that goes with a kept band of a long screenshot when it is saved, copied or
// attached: the captured application and window (withheld once any mask lies on the band) and the
// recognised lines of the band that no mask hides, grouped by the pages the exported image is read in,
// capped at 40000 characters. Characters are extended grapheme clusters, where counted and where cut.
// Pure values; nothing fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Capture/ScreenContext.h"
#include "LongScreenshot/LongScreenshotRecords.h"

namespace qel {

struct LongScreenshotContext {
    static constexpr std::int64_t maxCharacters = 40000;

    struct Section {
        std::string title;
        std::vector<std::string> lines;
    };

    std::optional<std::string> app;
    std::optional<std::string> window;
    // Per page of the exported image, its lines in reading order; empty pages included.
    std::vector<std::vector<std::string>> pages;

    LongScreenshotContext() = default;
    // `pixelWidth` and `pixelHeight`: the pixel size of the exported band that goes out with the text.
    LongScreenshotContext(const LongScreenshotCardSource& source, const LongScreenshotKept& kept, std::int64_t pixelWidth,
                          std::int64_t pixelHeight);

    // None when there is neither an application or window line nor a page with a non-blank line.
    std::optional<std::string> markdown() const;

    // The boxes (points from the band's top, `height` points tall) spread over the pages of the image
    // and put in reading order: exactly one entry per page, none when there are no pages or no height.
    static std::vector<std::vector<std::string>> pagesOf(const std::vector<ScreenContext::TextBox>& boxes, double height,
                                                         std::int64_t pixelWidth, std::int64_t pixelHeight);

    // head, then each section as "\n" title "\n\n" and its lines joined by "\n" with a closing "\n", while
    // it fits 39987 characters; then "\n[truncated]\n". Only the very first line may be cut to fit; a head
    // that fills the budget alone is cut to 40000 characters with no marker.
    static std::string capped(std::string_view head, const std::vector<Section>& sections);

    friend bool operator==(const LongScreenshotContext&, const LongScreenshotContext&) = default;
};

}  // namespace qel
