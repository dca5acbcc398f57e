/*
 * Holds the editable state of an options sheet, decides when its submenu opens or closes, and
 * computes the shimmer's extent and timing. The sheet fills its own option list at construction;
 * pick and flip change that list, and summary and arguments read it, so both reflect the edits
 * made so far. The submenu tracker is a state machine driven by update, with openRow, heading and
 * trail carried from call to call, while opened and closed set the state from outside. The shimmer
 * functions keep no state.
 */
#include "Selection/ToolbarOptionsSheet.h"

#include <cmath>

#include "platform/numeric/Numeric.h"
#include "platform/text/Text.h"

namespace qel {

ToolbarOptionsSheet::ToolbarOptionsSheet(const CommandOptionsCatalog::Entry& entry,
                                         const CommandOutputChoice::Names& names, bool cursor, bool screenshotText)
    : id(entry.id), name(entry.name), options(entry.optionsWithOutput(names, cursor, screenshotText)) {}

// Hands out a copy, so changing the result leaves the sheet as it was; edits go through pick.
std::optional<CommandOption::Choice> ToolbarOptionsSheet::singleChoice() const {
    if (options.size() != 1) return std::nullopt;
    const auto* choice = std::get_if<CommandOption::Choice>(&options.front().value);
    return choice ? std::optional<CommandOption::Choice>(*choice) : std::nullopt;
}

CommandArguments ToolbarOptionsSheet::arguments() const { return commandArguments(options); }

std::string ToolbarOptionsSheet::valueLabel(const CommandOption::Choice& choice) {
    for (const auto& item : choice.options) {
        if (item.value == choice.value) return item.label;
    }
    return choice.value;
}

std::string ToolbarOptionsSheet::summary() const {
    std::vector<std::string> parts;
    for (const auto& option : options) {
        const auto* choice = std::get_if<CommandOption::Choice>(&option.value);
        if (!choice || CommandOutputChoice::holds(*choice)) continue;
        std::string label = valueLabel(*choice);
        if (!label.empty()) parts.push_back(std::move(label));
    }
    // A second pass puts the toggles after the choices, whatever their order in the list.
    for (const auto& option : options) {
        const auto* toggle = std::get_if<CommandOption::Toggle>(&option.value);
        if (toggle && toggle->value) parts.push_back(toggle->label);
    }
    std::string out;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += " \u00B7 ";
        out += parts[k];
    }
    return out;
}

// A value the choice does not list leaves it unchanged. The outer loop runs on, so every choice
// with this key is updated.
void ToolbarOptionsSheet::pick(const std::string& value, const std::string& key) {
    for (auto& option : options) {
        auto* choice = std::get_if<CommandOption::Choice>(&option.value);
        if (!choice || choice->key != key) continue;
        for (const auto& item : choice->options) {
            if (item.value == value) {
                choice->value = value;
                break;
            }
        }
    }
}

void ToolbarOptionsSheet::flip(const std::string& key) {
    for (auto& option : options) {
        auto* toggle = std::get_if<CommandOption::Toggle>(&option.value);
        if (toggle && toggle->key == key) toggle->value = !toggle->value;
    }
}

std::optional<ToolbarOptionsSubmenuIntent::Change> ToolbarOptionsSubmenuIntent::update(
    const Pointer& pointer, double at, geometry::Point location, const std::optional<geometry::Rect>& submenu) {
    // Distance is measured from the last accepted point, not the last call, so slow moves add up:
    // two 1-point steps in one direction reach aimStep and are judged together.
    if (!trail) {
        trail = location;
    } else if (std::hypot(location.x - trail->x, location.y - trail->y) >= aimStep) {
        const geometry::Point from = *trail;
        trail = location;
        // Each full step judges the direction afresh: aiming at the submenu restarts the hold, any
        // other direction ends it.
        heading = submenu && heads(from, location, *submenu) ? std::optional<double>(at) : std::nullopt;
    }
    // Off the rows the open submenu stays as it is, which lets the pointer cross into it.
    if (pointer.kind != Pointer::Kind::row) return std::nullopt;
    if (!openRow) {
        heading.reset();
        if (!pointer.opens) return std::nullopt;
        openRow = pointer.row;
        return Change{Change::Kind::open, pointer.row};
    }
    if (*openRow == pointer.row) return std::nullopt;
    // With a heading set at 10.00, another row at 10.10 changes nothing, but at 10.25 it takes
    // over. The time is checked only here, so a resting pointer switches only if update is called
    // again.
    if (heading && at - *heading < holdDelay) return std::nullopt;
    heading.reset();
    if (pointer.opens) {
        openRow = pointer.row;
        return Change{Change::Kind::open, pointer.row};
    }
    openRow.reset();
    return Change{Change::Kind::close, 0};
}

void ToolbarOptionsSubmenuIntent::opened(std::int64_t row) {
    openRow = row;
    heading.reset();
}

void ToolbarOptionsSubmenuIntent::closed() {
    openRow.reset();
    heading.reset();
}

bool ToolbarOptionsSubmenuIntent::heads(geometry::Point a, geometry::Point b, const geometry::Rect& rect) {
    double edge = 0;
    if (b.x <= rect.minX()) {
        edge = rect.minX();
    } else if (b.x >= rect.maxX()) {
        edge = rect.maxX();
    } else {
        return false;
    }
    const double dx = b.x - a.x;
    // Vertical motion never reaches a side edge, and the division below needs a nonzero dx.
    if (dx == 0) return false;
    const double t = (edge - b.x) / dx;
    if (t < 0) return false;
    // Extends the line to the edge: from (0, 0) through (10, 5) to an edge at x = 30 gives y = 5 +
    // 5 * 20 / 10 = 15.
    const double y = b.y + (b.y - a.y) * (edge - b.x) / dx;
    return rect.minY() - aimSlack <= y && y <= rect.maxY() + aimSlack;
}

std::optional<ShimmerSweep> ShimmerSweep::make(double inkMinX, double inkMaxX, std::int64_t characters) {
    if (!std::isfinite(inkMinX) || !std::isfinite(inkMaxX) || !(inkMaxX > inkMinX) || characters < 1) return std::nullopt;
    ShimmerSweep sweep;
    // Five characters over ink from 10 to 110 give a spread of 10 and centers 0 and 120, so the
    // band, 20 wide, lies just outside the ink at both ends.
    sweep.spread = spreadPerCharacter * static_cast<double>(characters);
    sweep.startCenter = inkMinX - sweep.spread;
    sweep.endCenter = inkMaxX + sweep.spread;
    return sweep;
}

// Counts UTF-16 units, so a character beyond U+FFFF counts as two.
std::int64_t ShimmerSweep::characters(std::string_view text) { return static_cast<std::int64_t>(text::utf16Length(text)); }

std::int64_t ShimmerSweep::shownCharacters(std::int64_t count, double shownWidth, double fullWidth) {
    // Text that is not cut short keeps its count. Otherwise it shrinks in proportion: 40
    // characters with 50 of 200 points shown give 10.
    if (!(shownWidth < fullWidth && fullWidth > 0)) return count;
    // Through the guarded conversion: a NaN or huge product keeps the whole count.
    return numeric::roundedInt64(static_cast<double>(count) * shownWidth / fullWidth).value_or(count);
}

double ShimmerSweep::phase(double at) {
    // A time of 5 gives 5 - 2 * 2 = 1. trunc rounds towards zero, so -0.5 stays negative here and
    // becomes 1.5 on the next line.
    double p = at - duration * std::trunc(at / duration);
    if (p < 0) p += duration;
    if (p >= duration) p = 0;  // -0.0 plus rounding can land exactly on the period
    return p;
}

}  // namespace qel
