#pragma once
// Drops on the mini panel: what a drag offers, where a drop goes (files, file promises, an image, or
// text as a quote or, past 12000 UTF-16 units, a text file), the name of that text file, how file
// promises settle, and a press whose button release the shell never saw. The shell reads the drag
// pasteboard, writes files and delivers; these rules only decide.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/time/Time.h"

namespace qel {

struct MiniPanelDragOffer {
    bool files = false;
    bool promises = false;  // files the source writes on drop
    bool image = false;
    bool text = false;
    bool fromQel = false;  // started in this product's own windows

    bool isAcceptable() const { return !fromQel && (files || promises || image || text); }
    friend bool operator==(const MiniPanelDragOffer&, const MiniPanelDragOffer&) = default;
};

struct MiniPanelDropRoute {
    enum class Kind { quote, textFile, files, promises, image };
    static constexpr std::size_t maxQuoteLength = 12000;  // UTF-16 code units

    Kind kind = Kind::files;
    std::string text;  // for quote and textFile only

    static MiniPanelDropRoute quote(std::string text) { return {Kind::quote, std::move(text)}; }
    static MiniPanelDropRoute textFile(std::string text) { return {Kind::textFile, std::move(text)}; }
    static MiniPanelDropRoute files() { return {Kind::files, {}}; }
    static MiniPanelDropRoute promises() { return {Kind::promises, {}}; }
    static MiniPanelDropRoute image() { return {Kind::image, {}}; }

    // "text-quote", "text-file", "files", "promise", "image".
    std::string_view logName() const;
    // First match wins: own drags nothing, then files, promises, image; text only when it shows
    // something.
    static std::optional<MiniPanelDropRoute> route(const MiniPanelDragOffer& offer, const std::optional<std::string>& text);

    friend bool operator==(const MiniPanelDropRoute&, const MiniPanelDropRoute&) = default;
};

namespace MiniPanelDroppedText {
// "Dropped text 2026-03-07 at 09.05.41.txt" in the zone named by its identifier.
std::string fileName(time::Instant droppedAt, std::string_view timeZone);
}  // namespace MiniPanelDroppedText

struct MiniPanelPressWatch {
    enum class Outcome { none, endPress, endDrag };
    static constexpr double lostAfter = 0.1;
    static constexpr std::int64_t lostAfterFrames = 3;

    std::optional<double> upSince;  // the button first seen up during a press
    std::int64_t upFrames = 0;      // consecutive updates with the button up during a press

    // Called every frame: a press the panel believes in while the system reports the button up for
    // three frames and a tenth of a second is lost, and is ended.
    Outcome update(bool pressing, bool dragging, bool buttonDown, double at);

    friend bool operator==(const MiniPanelPressWatch&, const MiniPanelPressWatch&) = default;
};

namespace MiniPanelPromiseOutcome {
struct Settlement {
    std::int64_t failures = 0;  // files to report as failed
    bool useImage = false;      // fall back to the drag's image
    friend bool operator==(const Settlement&, const Settlement&) = default;
};

Settlement settle(std::int64_t expected, std::int64_t received, std::int64_t failed, bool imageAvailable);
}  // namespace MiniPanelPromiseOutcome

namespace MiniPanelDropFlow {
// Where a drop flow comes to rest: back to the invite while the drag goes on, or tucked at the edge.
enum class Rest { invite, tucked };
}  // namespace MiniPanelDropFlow

}  // namespace qel
