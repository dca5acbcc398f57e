/*
 * Turns host family names into enum values and back, and string keys into English text, from two
 * constant tables. Lookups by text scan a table from its start and the first match wins; the way
 * from family to name is a direct index instead. A name that is not a family answers nothing,
 * while a key without a text answers the key itself.
 */
#include "WidgetHost.h"

#include <array>
#include <utility>

namespace qel::widgets {

namespace {

// The order matters: hostFamilyName uses the enum's value as the index, so entry n must be the
// family whose value is n.
constexpr std::array<std::pair<HostFamily, std::string_view>, 7> kFamilies{{
    {HostFamily::systemSmall, "systemSmall"},
    {HostFamily::systemMedium, "systemMedium"},
    {HostFamily::systemLarge, "systemLarge"},
    {HostFamily::systemExtraLarge, "systemExtraLarge"},
    {HostFamily::accessoryCircular, "accessoryCircular"},
    {HostFamily::accessoryRectangular, "accessoryRectangular"},
    {HostFamily::accessoryInline, "accessoryInline"},
}};

// The size is spelled out: an entry too many does not compile, and one too few leaves an empty
// pair at the end. Change the count with the entries.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kEnglish{{
    {"widget.displayName", "Qel App"},
    {"widget.description", "Shows a widget of one of your Qel apps."},
    {"widget.intent.title", "Choose Widget"},
    {"widget.intent.parameter", "Widget"},
    {"widget.entity.type", "App Widget"},
    {"widget.sample.title", "Notes"},
    {"widget.sample.count", "3 open"},
    {"widget.sample.row1", "Buy milk"},
    {"widget.sample.row2", "Call the dentist"},
    {"widget.sample.row3", "Water the plants"},
    {"widget.state.choose.title", "Choose a Widget"},
    {"widget.state.choose.message", "Edit this widget to pick one of your apps' widgets."},
    {"widget.state.noApps.message", "Widgets of the apps you make in Qel appear here."},
    {"widget.state.gone.message", "This widget is no longer available."},
    {"widget.state.size.message", "This widget does not offer this size."},
    {"widget.state.waiting.message", "Waiting for the app to update this widget."},
    {"widget.state.unreadable.message", "This widget could not be read."},
    {"launcher.displayName", "Qel Apps"},
    {"launcher.description", "Opens your Qel apps."},
    {"launcher.empty.title", "No Apps Yet"},
    {"launcher.empty.message", "Apps you make in Qel appear here."},
    {"launcher.sample.notes", "Notes"},
    {"launcher.sample.timer", "Timer"},
    {"launcher.sample.habits", "Habits"},
    {"launcher.sample.weather", "Weather"},
    {"launcher.sample.dice", "Dice"},
    {"launcher.sample.budget", "Budget"},
    {"launcher.sample.recipes", "Recipes"},
    {"launcher.sample.reading", "Reading"},
    {"launcher.sample.water", "Water"},
    {"launcher.sample.workout", "Workout"},
    {"launcher.sample.flashcards", "Flashcards"},
    {"launcher.sample.shopping", "Shopping"},
    {"launcher.sample.focus", "Focus"},
    {"launcher.sample.journal", "Journal"},
    {"launcher.sample.music", "Music"},
    {"launcher.sample.calculator", "Calculator"},
}};

}  // namespace

std::optional<HostFamily> hostFamilyNamed(std::string_view name) {
    for (const auto& [family, text] : kFamilies) {
        if (text == name) return family;
    }
    return std::nullopt;
}

// No search and no bounds check: the family must be one of the seven in the table.
std::string_view hostFamilyName(HostFamily family) { return kFamilies[static_cast<std::size_t>(family)].second; }

std::string localized(std::string_view key) {
    for (const auto& [k, text] : kEnglish) {
        if (k == key) return std::string(text);
    }
    // A mistyped key therefore shows up as its own text instead of failing.
    return std::string(key);
}

}  // namespace qel::widgets
