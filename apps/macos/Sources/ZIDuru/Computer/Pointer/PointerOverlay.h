#pragma once
// The agent pointer the shell draws over the element the agent acts on: the frame the host publishes,
// and the overlay's pure rules (show, complete, settle, stale or clear a frame; glide or jump; task
// badges; where the arrow and its label go on which display). The shell owns the window, the timers and
// the animation and passes the current time in; nothing here fails.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Computer/Wire/Steps.h"
#include "platform/enums/RawValues.h"
#include "platform/geometry/Geometry.h"
#include "platform/time/Time.h"

namespace qel {

// What the step does to its target.
struct PointerAction {
    enum class Kind { scroll, click, fill, type, clear, other };
    Kind kind = Kind::other;
    std::optional<ComputerStepWire::ScrollDirection> direction;  // scroll only

    static PointerAction scroll(ComputerStepWire::ScrollDirection d) { return {Kind::scroll, d}; }
    static PointerAction of(Kind kind) { return {kind, std::nullopt}; }
    // fill and setValue fill; press and click click; scroll, type and clear are themselves; the rest other.
    static PointerAction from(const ComputerStepWire& step);

    bool isTextInput() const { return kind == Kind::fill || kind == Kind::type || kind == Kind::clear; }
    friend bool operator==(const PointerAction&, const PointerAction&) = default;
};

enum class PointerPhase { locating, dispatching, typingField, waiting, verifying, done, failed };

// One pointer: a task's pointer on one target.
struct PointerKey {
    std::string taskId;
    std::string targetRefId;
    friend auto operator<=>(const PointerKey&, const PointerKey&) = default;
};

struct PointerKeyHash {
    std::size_t operator()(const PointerKey& key) const noexcept;
};

struct PointerFrame {
    static constexpr std::size_t badgeLimit = 3;

    PointerKey key;
    std::string taskBadge;  // at most `badgeLimit` characters
    PointerPhase phase = PointerPhase::locating;
    PointerAction action;
    std::optional<geometry::Rect> targetRect;  // none while not located
    bool verified = false;
    time::Instant validUntil;
    std::int64_t sequence = 0;

    PointerFrame() = default;
    // The badge is trimmed of white space and line breaks, then cut to its first 3 characters.
    PointerFrame(PointerKey key, std::string_view taskBadge, PointerPhase phase,
                 std::optional<geometry::Rect> targetRect, bool verified, time::Instant validUntil,
                 std::int64_t sequence, PointerAction action);

    friend bool operator==(const PointerFrame& a, const PointerFrame& b);
};

struct PointerDecision {
    enum class Kind { show, complete, settle, stale, clear };
    Kind kind = Kind::clear;
    std::optional<time::Instant> until;  // show, complete, settle

    static PointerDecision show(time::Instant until) { return {Kind::show, until}; }
    static PointerDecision complete(time::Instant until) { return {Kind::complete, until}; }
    static PointerDecision settle(time::Instant until) { return {Kind::settle, until}; }
    static PointerDecision stale() { return {Kind::stale, std::nullopt}; }
    static PointerDecision clear() { return {Kind::clear, std::nullopt}; }
    friend bool operator==(const PointerDecision&, const PointerDecision&) = default;
};

namespace PointerFramePolicy {

// How long a feedback state is held; the host passes the resulting moment to `decide`.
inline constexpr std::chrono::milliseconds feedbackHold{500};
// How long a verified completion stays up.
inline constexpr std::chrono::milliseconds completionHold{800};
// The longest distance, in points, the pointer glides.
inline constexpr double glideLimit = 480;

// `after`: the sequence of the last frame accepted for this pointer, none for the first.
PointerDecision decide(const PointerFrame& frame, std::optional<std::int64_t> after, time::Instant now,
                       std::optional<time::Instant> feedbackUntil);
// Not null, not infinite, finite edges, and a positive width and height.
bool isDrawable(const geometry::Rect& rect);
// From a known other place within the glide limit, unless the system asks for reduced motion.
bool glides(const std::optional<geometry::Rect>& from, const geometry::Rect& to, bool reduceMotion);
// Badges tell tasks apart: shown when the pointers on screen belong to two tasks or more.
bool showsBadges(std::span<const PointerKey> keys);

}  // namespace PointerFramePolicy

namespace PointerGeometry {

// A target at most this large gets the pointer at its centre.
inline constexpr geometry::Size controlSize{160, 72};
// The pointer's inset from the minimum corner of a larger target.
inline constexpr geometry::Size leadingInset{24, 20};

// The display that shows most of the target (the first of equal largest); none when none shows any.
std::optional<std::size_t> display(const geometry::Rect& target, std::span<const geometry::Rect> displays);
// The point the arrow points at.
geometry::Point anchor(const geometry::Rect& target);
// The label's origin: right of and below the arrow, flipped to the other side where it would leave the
// display, then held inside the display.
geometry::Point labelOrigin(geometry::Point anchor, geometry::Size arrow, geometry::Size label,
                            const geometry::Rect& display);

}  // namespace PointerGeometry

}  // namespace qel

template <>
struct std::hash<qel::PointerKey> : qel::PointerKeyHash {};

template <>
struct qel::RawValues<qel::PointerPhase> {
    using enum qel::PointerPhase;
    static constexpr std::string_view name = "PointerPhase";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::PointerPhase>>({
        {locating, "locating"},
        {dispatching, "dispatching"},
        {typingField, "typing-field"},
        {waiting, "waiting"},
        {verifying, "verifying"},
        {done, "done"},
        {failed, "failed"},
    });
};
