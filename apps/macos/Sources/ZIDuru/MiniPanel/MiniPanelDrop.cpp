/*
 * Decides what a drop becomes, when a press counts as lost, and how file promises are reported.
 * The press watch keeps state between frames; routing and settling depend on their arguments
 * alone.
 */
#include "MiniPanel/MiniPanelDrop.h"

#include <algorithm>
#include <limits>

#include "Resources/ScreenshotRules.h"
#include "Summon/TextCapture.h"
#include "platform/text/Text.h"

namespace qel {

std::string_view MiniPanelDropRoute::logName() const {
    switch (kind) {
        case Kind::quote: return "text-quote";
        case Kind::textFile: return "text-file";
        case Kind::files: return "files";
        case Kind::promises: return "promise";
        case Kind::image: return "image";
    }
    return "files";
}

std::optional<MiniPanelDropRoute> MiniPanelDropRoute::route(const MiniPanelDragOffer& offer,
                                                            const std::optional<std::string>& text) {
    if (offer.fromQel) return std::nullopt;
    if (offer.files) return files();
    if (offer.promises) return promises();
    if (offer.image) return image();
    if (!offer.text || !text || !TextCapture::hasContent(*text)) return std::nullopt;
    // Exactly 12000 units still make a quote; 12001 make a file.
    if (text::utf16Length(*text) > maxQuoteLength) return textFile(*text);
    return quote(*text);
}

std::string MiniPanelDroppedText::fileName(time::Instant droppedAt, std::string_view timeZone) {
    return "Dropped text " + fileNameStamp(droppedAt, timeZone) + ".txt";
}

MiniPanelPressWatch::Outcome MiniPanelPressWatch::update(bool pressing, bool dragging, bool buttonDown, double at) {
    if (!pressing || buttonDown) {
        upSince.reset();
        upFrames = 0;
        return Outcome::none;
    }
    if (!upSince) upSince = at;
    if (upFrames < std::numeric_limits<std::int64_t>::max()) ++upFrames;
    // Both limits must be met, so neither a burst of fast frames nor one late frame ends a press.
    // With the button seen up at 5.00, 5.05 and 5.11, the third update reports the loss, and the
    // reset keeps the next one from repeating it.
    if (upFrames >= lostAfterFrames && at - *upSince >= lostAfter) {
        upSince.reset();
        upFrames = 0;
        return dragging ? Outcome::endDrag : Outcome::endPress;
    }
    return Outcome::none;
}

namespace {

// expected - received without overflow on absurd counts.
std::int64_t shortfall(std::int64_t expected, std::int64_t received) {
    std::int64_t difference = 0;
    if (!__builtin_sub_overflow(expected, received, &difference)) return difference;
    // Subtraction overflows only when the signs differ, so a negative received means the true
    // result lies above the maximum.
    return received < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

MiniPanelPromiseOutcome::Settlement MiniPanelPromiseOutcome::settle(std::int64_t expected, std::int64_t received,
                                                                    std::int64_t failed, bool imageAvailable) {
    // The larger count is taken, not the sum, so a file both failed and missing counts once: 5
    // expected, 3 received and 1 failed give 2.
    const std::int64_t missing = std::max(failed, shortfall(expected, received));
    if (received > 0) return {missing, false};
    if (imageAvailable) return {0, true};
    // With nothing received and no image to use, at least one failure is reported, even if none
    // was expected.
    return {std::max<std::int64_t>(1, missing), false};
}

}  // namespace qel
