/*
 * Phrases a recording as Markdown: markdown() builds a head of info lines and key frames, turns
 * each step into a line through describe(), and passes head and lines separately to
 * ScreenContext::capped, which needs them apart to shorten the steps by whole lines. The helpers
 * in the unnamed namespace each word one part and keep no state. Parts that are absent or blank,
 * such as an app name or a click's title, are left out rather than printed empty.
 */
#include "Recording/Engine/RecordingContext.h"

#include "Capture/ScreenContext.h"
#include "Island/RecordingClock.h"
#include "platform/numeric/Numeric.h"
#include "platform/text/WhiteSpace.h"

namespace qel {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Collapsed, or the text unchanged when nothing but white space is in it.
std::string collapsedOrAsIs(const std::string& text) {
    // Typed blanks would collapse to nothing and read as Type "", so text made only of white space
    // is shown as it came.
    const std::string collapsed = text::collapsingWhiteSpace(text);
    return collapsed.empty() ? text : collapsed;
}

// 0.424 becomes 42.4 and then "42%"; a value that has no rounded integer reads as "0%".
std::string percent(double fraction) { return std::to_string(numeric::roundedInt64(fraction * 100).value_or(0)) + "%"; }

std::string clickText(const RecordingClick& click) {
    std::string verb = "Click";
    // The count is tested before the button, so the verb for two or more clicks is "Double-click"
    // whichever button was used.
    if (click.count >= 2) {
        verb = "Double-click";
    } else if (click.button == RecordingClick::Button::right) {
        verb = "Right-click";
    }
    std::vector<std::string> parts;
    if (click.role) parts.push_back(*click.role);
    if (click.title) {
        // A title of nothing but white space is dropped, so no empty pair of quotes appears after
        // the role.
        const std::string title = text::collapsingWhiteSpace(*click.title);
        if (!title.empty()) parts.push_back(quoted(title));
    }
    std::string label;
    for (std::size_t i = 0; i < parts.size(); ++i) label += (i > 0 ? " " : "") + parts[i];
    const std::string position = "at " + percent(click.location.x) + " \u00D7 " + percent(click.location.y);
    // With neither role nor title the position stands without parentheses: "Click at 42% × 17%".
    if (label.empty()) return verb + " " + position;
    return verb + " " + label + " (" + position + ")";
}

std::string keysText(const RecordingModifiers& modifiers, const RecordingKey& key) {
    // The table's order fixes the order of the names, whatever order the keys were pressed in:
    // Command and Shift with F5 give "Press Shift+Command+F5".
    static constexpr std::pair<RecordingModifiers, std::string_view> kNames[] = {
        {RecordingModifiers::control, "Control"},
        {RecordingModifiers::option, "Option"},
        {RecordingModifiers::shift, "Shift"},
        {RecordingModifiers::command, "Command"},
    };
    std::string out = "Press ";
    for (const auto& [member, name] : kNames) {
        if (modifiers.contains(member)) out += std::string(name) + "+";
    }
    return out + key.englishName();
}

std::string narrationText(const RecordingNarration& narration) {
    using O = RecordingNarration::Outcome;
    // There is no default case, so a compiler can warn when an outcome is added without a text; a
    // value with no case gets the empty string below.
    switch (narration.outcome) {
    case O::transcribed:
        // A transcription that succeeded but holds no lines is told apart from one with speech.
        return narration.lines().empty() ? "none: nothing was said" : "transcribed from the microphone on this Mac";
    case O::microphoneOff: return "none: the microphone was off";
    case O::notAllowed: return "none: speech recognition is not allowed";
    case O::unavailable: return "none: no on-device speech recognition for the language";
    case O::failed: return "none: speech recognition failed";
    }
    return {};
}

std::string videoText(const RecordingContext::Video& video) {
    using K = RecordingContext::Video::Kind;
    switch (video.kind) {
    case K::attached: return "attached as " + quoted(video.fileName);
    case K::tooLarge: return "not attached: larger than the 64 MB attachment limit even re-encoded";
    case K::notSent: return "not sent";
    }
    return {};
}

}  // namespace

// The range, key frames and steps all take their times from here, so they can be matched by their
// text.
std::string RecordingContext::timestamp(double seconds) { return RecordingClock::text(seconds); }

std::string RecordingContext::describe(const RecordingStep::Kind& kind) {
    if (const auto* click = std::get_if<RecordingStep::Click>(&kind)) return clickText(click->click);
    if (const auto* keys = std::get_if<RecordingStep::Keys>(&kind)) return keysText(keys->modifiers, keys->key);
    if (const auto* typing = std::get_if<RecordingStep::Typing>(&kind)) return "Type " + quoted(collapsedOrAsIs(typing->text));
    if (const auto* app = std::get_if<RecordingStep::AppSwitch>(&kind)) return "Switch to app " + quoted(app->name);
    if (const auto* window = std::get_if<RecordingStep::WindowSwitch>(&kind)) return "Switch to window " + quoted(window->title);
    if (const auto* said = std::get_if<RecordingStep::Narration>(&kind)) return "Said: " + quoted(collapsedOrAsIs(said->text));
    // Reached by whatever alternative was not tested above, so a new kind of step needs its own
    // test before this line or it reads as a screen change.
    return "Screen changed";
}

std::string RecordingContext::markdown() const {
    std::vector<std::string> info;
    if (app) {
        const std::string name = text::collapsingWhiteSpace(*app);
        if (!name.empty()) info.push_back("- App: " + name);
    }
    std::string rangeLine = "- Recorded range: " + timestamp(range.lower) + "\u2013" + timestamp(range.upper) + " of " +
                            timestamp(duration);
    // Up to 0.05 s at either end is not called trimming: of 60 s, a range of 0.03 to 59.97 counts
    // as whole, one ending at 59.9 as trimmed.
    if (range.lower > 0.05 || range.upper < duration - 0.05) rangeLine += " (trimmed)";
    info.push_back(std::move(rangeLine));
    info.push_back("- Size: " + std::to_string(pixelWidth) + " \u00D7 " + std::to_string(pixelHeight) + " px");
    info.push_back("- Narration: " + narrationText(narration));
    info.push_back("- Video: " + videoText(video));

    std::string head = "# Screen recording context\n\n";
    for (std::size_t i = 0; i < info.size(); ++i) head += (i > 0 ? "\n" : "") + info[i];
    head += "\n\nThe video itself is not read: the steps and key frames below describe it. Times count from the start "
            "of the recording.\n";
    // This section disappears when there are no key frames, whereas the steps section below is
    // always written.
    if (!keyframes.empty()) {
        head += "\n## Key frames\n\n";
        for (std::size_t i = 0; i < keyframes.size(); ++i) {
            head += (i > 0 ? "\n" : "") + ("- " + timestamp(keyframes[i].time) + " " + quoted(keyframes[i].fileName));
        }
        head += "\n";
    }
    head += "\n## Steps\n\n";

    std::vector<std::string> lines;
    lines.reserve(steps.size());
    for (const RecordingStep& step : steps) lines.push_back("- " + timestamp(step.time) + " " + describe(step.kind));
    // Keeps the steps heading from standing over nothing.
    if (lines.empty()) lines.push_back("- None detected");
    return ScreenContext::capped(head, lines);
}

}  // namespace qel
