#pragma once
// The options sheet of a toolbar command (picks, flips, a one-line summary and the arguments they stand
// for), when a submenu of the sheet opens or closes as the pointer moves (a diagonal move towards the
// open submenu keeps it), and the timing of the shimmer band that sweeps over a line of text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Selection/CommandOptionsCatalog.h"
#include "Summon/SummonPolicy.h"
#include "platform/geometry/Geometry.h"

namespace qel {

struct ToolbarOptionsSheet {
    std::string id;
    std::string name;
    std::vector<CommandOption> options;

    ToolbarOptionsSheet(const CommandOptionsCatalog::Entry& entry, const CommandOutputChoice::Names& names, bool cursor,
                        bool screenshotText);

    // The choice when the sheet holds exactly one option and it is a choice.
    std::optional<CommandOption::Choice> singleChoice() const;
    CommandArguments arguments() const;
    // The sheet's command with its arguments (always present) and the intent it was launched with.
    CommandLaunch launch(ShortcutCommandEvent::Intent intent) const { return {id, arguments(), intent}; }
    // Choice labels (the output choice left out, empty labels skipped), then the labels of toggles that
    // are on, joined by " · ".
    std::string summary() const;

    // Only a choice that lists the value takes it.
    void pick(const std::string& value, const std::string& key);
    void flip(const std::string& key);

    // The label of the listed item with the current value, else the value itself.
    static std::string valueLabel(const CommandOption::Choice& choice);
    friend bool operator==(const ToolbarOptionsSheet&, const ToolbarOptionsSheet&) = default;
};

class ToolbarOptionsSubmenuIntent {
public:
    static constexpr double holdDelay = 0.18;  // seconds
    static constexpr double aimStep = 2;       // points
    static constexpr double aimSlack = 16;     // points

    struct Pointer {
        enum class Kind { row, away, inSubmenu };
        Kind kind = Kind::away;
        std::int64_t row = 0;
        bool opens = false;
        static Pointer overRow(std::int64_t row, bool opens) { return {Kind::row, row, opens}; }
        static Pointer of(Kind kind) { return {kind, 0, false}; }
    };
    struct Change {
        enum class Kind { open, close };
        Kind kind = Kind::close;
        std::int64_t row = 0;  // for `open`
        friend bool operator==(const Change&, const Change&) = default;
    };

    std::optional<Change> update(const Pointer& pointer, double at, geometry::Point location,
                                 const std::optional<geometry::Rect>& submenu);
    void opened(std::int64_t row);
    void closed();

    // Whether the line of motion from a through b reaches the rectangle's near vertical edge within its
    // height widened by `aimSlack` on each side.
    static bool heads(geometry::Point from, geometry::Point to, const geometry::Rect& into);

    std::optional<std::int64_t> openRow;
    std::optional<double> heading;
    std::optional<geometry::Point> trail;
};

struct ShimmerSweep {
    static constexpr double duration = 2;
    static constexpr double spreadPerCharacter = 2;
    static constexpr double locations[] = {0, 0.5, 1};

    double spread = 0;
    double startCenter = 0;
    double endCenter = 0;

    // None unless both edges are finite, the ink has width and there is a character.
    static std::optional<ShimmerSweep> make(double inkMinX, double inkMaxX, std::int64_t characters);
    double bandWidth() const { return 2 * spread; }
    static std::int64_t characters(std::string_view text);
    static std::int64_t shownCharacters(std::int64_t count, double shownWidth, double fullWidth);
    // Seconds into the current cycle, in [0, 2).
    static double phase(double at);
    friend bool operator==(const ShimmerSweep&, const ShimmerSweep&) = default;
};

}  // namespace qel
