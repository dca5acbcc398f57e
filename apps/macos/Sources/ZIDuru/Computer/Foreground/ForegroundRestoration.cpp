/*
 * Builds the English text that reports a foreground step and how the desktop was left. `sentence`
 * joins the gesture summaries, picks an opening and an ending by the `Front` value, then adds the
 * clauses on hiding and window order; `restoreNote` words the same outcomes without the gestures.
 * Both share `hiddenClause` and add the full stop themselves, so the fragments must not end in
 * one.
 */
#include "Computer/Foreground/ForegroundRestoration.h"

namespace qel::ForegroundEvidence {

namespace {

using Front = ForegroundRestoration::Front;
using Hidden = ForegroundRestoration::Hidden;

std::string orElse(const std::optional<std::string>& name, const char* fallback) {
    return name ? *name : std::string(fallback);
}

// Brings its own leading "; " so that it can be appended to either text, and is empty when the
// target was not hidden before the step.
std::string hiddenClause(const ForegroundRestoration& restoration, const Apps& apps) {
    if (!restoration.hidden) return "";
    switch (*restoration.hidden) {
    case Hidden::hiddenAgain: return "; " + apps.target + " was hidden and is hidden again";
    case Hidden::leftShown: return "; " + apps.target + " was hidden and could not be hidden again";
    }
    return "";
}

}  // namespace

std::string sentence(std::span<const ForegroundGesture> did, const Apps& apps,
                     const ForegroundRestoration& restoration, bool orderChanged) {
    std::string actions;
    for (const ForegroundGesture& gesture : did) {
        const auto summary = gesture.summary();
        // A gesture without a summary, such as a focus, is skipped before the joining word is
        // added, so no stray " and " appears.
        if (!summary) continue;
        if (!actions.empty()) actions += " and ";
        actions += *summary;
    }
    // Only `unchanged` means the target was in front already; every other outcome opens with it
    // being brought there.
    std::string out = restoration.front == Front::unchanged
                          ? "Used " + apps.target + ", already in front, to " + actions
                          : "Brought " + apps.target + " to the front to " + actions;
    // With target "Editor", previous "Browser" and `restored`, the text becomes "Brought Editor to
    // the front to ..., then switched back to Browser". Without a previous name the ending speaks
    // of the person's app instead.
    switch (restoration.front) {
    case Front::restored:
        out += apps.previous ? ", then switched back to " + *apps.previous : ", then put the person's app back";
        break;
    case Front::unchanged: out += ", leaving the person's own window of it in front"; break;
    case Front::personSwitched:
        out += ", and left " + orElse(apps.now, "the app the person switched to") +
               " in front, since the person switched to it meanwhile";
        break;
    case Front::appQuit:
        out += ", but " + orElse(apps.previous, "the person's front app") + " quit meanwhile, so " + apps.target +
               " stays in front";
        break;
    case Front::noneRecorded: out += "; no other app was in front before, so it stays in front"; break;
    case Front::notRestored:
        out += ", but could not switch back to " + orElse(apps.previous, "the person's app") + ", so it stays in front";
        break;
    }
    out += hiddenClause(restoration, apps);
    // Comes after the hidden clause, so both can follow one ending, each set off by a semicolon.
    if (orderChanged) out += "; the step's window is now " + apps.target + "'s front window";
    return out + ".";
}

// Each case assigns a complete opening, so fallbacks that start the sentence are capitalised here,
// unlike those in `sentence`.
std::string restoreNote(const ForegroundRestoration& restoration, const Apps& apps) {
    std::string out;
    switch (restoration.front) {
    case Front::restored: out = "Qel put back the person's front app and window"; break;
    case Front::unchanged: out = "Qel left the person's own window of " + apps.target + " in front"; break;
    case Front::personSwitched:
        out = "The person switched to " + orElse(apps.now, "another app") + " meanwhile, and Qel left it in front";
        break;
    case Front::appQuit:
        out = orElse(apps.previous, "The person's front app") + " quit meanwhile, so " + apps.target + " stays in front";
        break;
    case Front::noneRecorded: out = "No other app was in front before, so " + apps.target + " stays in front"; break;
    case Front::notRestored:
        out = "Qel could not switch back to " + orElse(apps.previous, "the person's app") + ", so " + apps.target +
              " stays in front";
        break;
    }
    return out + hiddenClause(restoration, apps) + ".";
}

}  // namespace qel::ForegroundEvidence
