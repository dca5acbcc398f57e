#pragma once
// How the host put the person's desktop back after a foreground step, and the fixed English sentences
// that tell what it did: `sentence` for the action's evidence, `restoreNote` for the restoration alone.
// Texts are plain concatenations; nothing here observes the desktop.

#include <optional>
#include <span>
#include <string>

#include "Computer/Foreground/ForegroundGesture.h"
#include "platform/enums/RawValues.h"

namespace qel {

struct ForegroundRestoration {
    enum class Front { restored, unchanged, personSwitched, appQuit, noneRecorded, notRestored };
    // Present only when the target application was hidden before the step.
    enum class Hidden { hiddenAgain, leftShown };

    Front front = Front::restored;
    std::optional<Hidden> hidden;
    bool personTyped = false;

    // The person's front application is in front again (or never left).
    bool putBack() const { return front == Front::restored || front == Front::unchanged; }
    friend bool operator==(const ForegroundRestoration&, const ForegroundRestoration&) = default;
};

namespace ForegroundEvidence {

// Display names of the applications involved.
struct Apps {
    std::string target;
    std::optional<std::string> previous;  // in front before the step
    std::optional<std::string> now;       // in front now, when that is another application
    friend bool operator==(const Apps&, const Apps&) = default;
};

// What the host did in the foreground and how the desktop was left, ending in ".".
std::string sentence(std::span<const ForegroundGesture> did, const Apps& apps,
                     const ForegroundRestoration& restoration, bool orderChanged);

// The restoration alone, ending in ".".
std::string restoreNote(const ForegroundRestoration& restoration, const Apps& apps);

}  // namespace ForegroundEvidence

}  // namespace qel

template <>
struct qel::RawValues<qel::ForegroundRestoration::Front> {
    using enum qel::ForegroundRestoration::Front;
    static constexpr std::string_view name = "Front";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::ForegroundRestoration::Front>>({
        {restored, "restored"},
        {unchanged, "unchanged"},
        {personSwitched, "personSwitched"},
        {appQuit, "appQuit"},
        {noneRecorded, "noneRecorded"},
        {notRestored, "notRestored"},
    });
};

template <>
struct qel::RawValues<qel::ForegroundRestoration::Hidden> {
    using enum qel::ForegroundRestoration::Hidden;
    static constexpr std::string_view name = "Hidden";
    static constexpr auto entries = std::to_array<qel::RawEntry<qel::ForegroundRestoration::Hidden>>({
        {hiddenAgain, "hiddenAgain"},
        {leftShown, "leftShown"},
    });
};
