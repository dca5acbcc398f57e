/*
 * Works out what the result card shows for a text run: notes, body, actions, hints and the text to
 * copy. The constructor picks a builder by the run's destination and by whether it awaits review,
 * and copies the returned Content into the card. It then lays the review state over it: replaced
 * notes, the draft body, the version details and the number of paragraphs covered. The builders
 * read the run and the document without changing either, and compare them to tell marks that still
 * stand from ones that were removed or restored.
 */
#include "CaptureText/CaptureResultCard.h"

#include <algorithm>

#include "platform/text/Characters.h"

namespace qel {

namespace {

using Card = CaptureResultCard;
using Phase = CaptureTextRun::Phase;
using Tool = CaptureTextItem::Tool;
using NoteKind = Card::Note::Kind;
using MarkerKind = Card::Entry::Marker::Kind;

// The meaning of the two numbers depends on the kind: done and total for replacing, lowest and
// highest number for steps, version and version count for a review, and a single count for
// highlights, marked and redacted.
Card::Note note(NoteKind kind, std::int64_t first = 0, std::int64_t second = 0) { return {kind, first, second}; }

// The four helpers below fill Body by position (kind, text, entries, replacements), so a change to
// the order of its fields has to be repeated here.
Card::Body answer(std::string text) { return {Card::Body::Kind::answer, std::move(text), {}, {}}; }
Card::Body listed(std::string lead, std::vector<Card::Entry> entries) {
    return {Card::Body::Kind::items, std::move(lead), std::move(entries), {}};
}
Card::Body replaced(std::vector<Card::Replacement> list) { return {Card::Body::Kind::replacements, {}, {}, std::move(list)}; }
Card::Body ofKind(Card::Body::Kind kind) { return {kind, {}, {}, {}}; }

// The marker for tools that are listed by their note. Steps have none here because entries and
// draftBody choose theirs by state, and replacements are shown in a list of their own.
std::optional<MarkerKind> notedMarker(Tool tool) {
    switch (tool) {
        case Tool::highlight: return MarkerKind::highlight;
        case Tool::box: return MarkerKind::box;
        case Tool::ellipse: return MarkerKind::ellipse;
        case Tool::arrow: return MarkerKind::arrow;
        case Tool::spotlight: return MarkerKind::spotlight;
        case Tool::mosaic: return MarkerKind::mosaic;
        case Tool::step:
        case Tool::replace: return std::nullopt;
    }
    return std::nullopt;
}

std::vector<Card::Hint> closeOrStop(Phase phase) {
    return {CaptureTextRun::running(phase) ? Card::Hint::stop : Card::Hint::close};
}

// A run waiting for acceptance before any review arrived.
Card::Content ended(const CaptureTextRun& run) {
    Card::Content c;
    switch (run.phase) {
        case Phase::thinking: c.notes = {note(NoteKind::reading)}; break;
        case Phase::streaming: c.notes = {note(NoteKind::writing)}; break;
        case Phase::done: c.notes = {note(NoteKind::nothing)}; break;
        case Phase::stopped: c.notes = {note(NoteKind::stopped)}; break;
        case Phase::failed: c.notes = {note(NoteKind::failed)}; break;
    }
    // The run's text is shown only after a failure. In other phases the body stays empty, and no
    // actions or copy text are set, as there is no version to apply.
    c.body = run.phase == Phase::failed && !run.text.empty() ? answer(run.text) : ofKind(Card::Body::Kind::none);
    c.busy = CaptureTextRun::running(run.phase);
    c.hints = closeOrStop(run.phase);
    return c;
}

// The first action undoes the marks or puts them back, depending on whether the original is
// showing. Copy appears only when there is text for it, so marks without notes give revert and
// copyScreenshot.
std::vector<Card::Action> markActions(bool restored, const std::optional<std::string>& copyText) {
    std::vector<Card::Action> out{restored ? Card::Action::reapply : Card::Action::revert};
    if (copyText) out.push_back(Card::Action::copy);
    out.push_back(Card::Action::copyScreenshot);
    return out;
}

// Insert needs both the caller's permission and a command whose output is insertion at the cursor.
// The primary action is picked from the same test, so it is also present in the list.
void answerActions(Card::Content& c, const CaptureTextRun& run, bool canInsert) {
    const bool inserts = canInsert && run.output == CommandOutputAction::insertAtCursor;
    c.actions = {Card::Action::open, Card::Action::copy};
    if (inserts) c.actions.push_back(Card::Action::insert);
    c.primary = inserts ? Card::Action::insert : Card::Action::copy;
}

}  // namespace

localization::CaptureTextStringKey CaptureResultCard::stringKey(Note::Kind kind) {
    using K = localization::CaptureTextStringKey;
    // The switch has no default, which lets the compiler warn when a new kind lacks a string. The
    // return after it serves values outside the enumeration.
    switch (kind) {
        case NoteKind::replacing: return K::noteReplacing;
        case NoteKind::replaced: return K::noteReplaced;
        case NoteKind::steps: return K::noteSteps;
        case NoteKind::highlights: return K::noteHighlights;
        case NoteKind::marked: return K::noteMarked;
        case NoteKind::redacted: return K::noteRedacted;
        case NoteKind::review: return K::noteReview;
        case NoteKind::reviewMarks: return K::noteReviewMarks;
        case NoteKind::making: return K::noteMaking;
        case NoteKind::reading: return K::noteReading;
        case NoteKind::writing: return K::noteWriting;
        case NoteKind::unchanged: return K::noteUnchanged;
        case NoteKind::copied: return K::noteCopied;
        case NoteKind::nothing: return K::noteNothing;
        case NoteKind::restored: return K::noteRestored;
        case NoteKind::versionFailed: return K::noteVersionFailed;
        case NoteKind::stopped: return K::noteStopped;
        case NoteKind::failed: return K::noteFailed;
    }
    return K::noteNothing;
}

localization::CaptureTextStringKey CaptureResultCard::stringKey(CaptureTextScope::Kind kind) {
    using K = localization::CaptureTextStringKey;
    switch (kind) {
        case CaptureTextScope::Kind::picked: return K::scopePicked;
        case CaptureTextScope::Kind::all: return K::scopeAll;
        case CaptureTextScope::Kind::screenshot: return K::scopeScreenshot;
    }
    return K::scopeAll;
}

// Order matters here: the notes come from the builder first and may then be replaced by the review
// state, while body, actions and hints stay as the builder chose them.
CaptureResultCard::CaptureResultCard(const CaptureTextRun& r, const AnnotationDocument& document, bool canInsert)
    : run(r.id), title(r.command), scope(r.scope) {
    Content content;
    switch (r.destination()) {
        case CaptureTextRun::Destination::card: content = card(r, canInsert); break;
        case CaptureTextRun::Destination::replace: content = r.awaitsReview() ? review(r, document) : replace(r, document); break;
        case CaptureTextRun::Destination::steps:
        case CaptureTextRun::Destination::marks:
            content = r.awaitsReview() ? review(r, document) : marks(r, document, canInsert);
            break;
    }
    notes = content.notes;
    if (r.review) {
        if (r.review->pending) {
            // The version being made is numbered one past those that exist: with two versions the
            // note carries 3. A pending version takes precedence over a failed phase.
            notes = {note(NoteKind::making, r.review->count + 1)};
        } else if (r.phase == Phase::failed) {
            // Only the note tells of the failure; the body the builder chose remains.
            notes = {note(NoteKind::versionFailed)};
        }
    }
    body = content.body;
    reviewing = content.reviewing;
    hints = content.hints;
    actions = content.actions;
    primary = content.primary;
    busy = content.busy;
    copyText = content.copyText;
    // The draft is kept beside the body and does not replace it, so both are available while a new
    // version is written.
    if (r.draft) draft = draftBody(*r.draft, r);
    if (r.review) {
        // The third value is the busy state, true for a pending version as well as for a running
        // phase; the fourth tells whether a draft exists.
        versions = Versions{r.review->version, r.review->count, r.review->pending.has_value() || CaptureTextRun::running(r.phase),
                            r.draft.has_value(), r.review->adjustments};
    }
    // Set only when the run holds fewer paragraphs than its scope counted: 10 paragraphs of a
    // scope of 12 give 10. Otherwise covered keeps its default.
    if (r.paragraphs.size() < r.scope.count) covered = r.paragraphs.size();
}

// Two phases are in play: the note follows shownPhase, while the skeleton, busy and the hints
// follow the run's own phase. Keep them apart when changing one.
CaptureResultCard::Content CaptureResultCard::card(const CaptureTextRun& run, bool canInsert) {
    Content c;
    switch (run.shownPhase()) {
        case Phase::thinking: c.notes = {note(NoteKind::reading)}; break;
        case Phase::streaming: c.notes = {note(NoteKind::writing)}; break;
        case Phase::stopped: c.notes = {note(NoteKind::stopped)}; break;
        case Phase::failed: c.notes = {note(NoteKind::failed)}; break;
        case Phase::done: {
            // Without a review the shown version counts as 1. The copied note needs the copied
            // version to be the one shown, so after copying version 1 a switch to version 2 reads
            // as unchanged.
            const std::int64_t shown = run.review ? run.review->version : 1;
            const bool copied = run.output == CommandOutputAction::copy && run.copied && *run.copied == shown;
            c.notes = {note(copied ? NoteKind::copied : NoteKind::unchanged)};
            break;
        }
    }
    // Text that has already arrived is shown even while the run is still thinking; the skeleton
    // stands in only for no text at all.
    c.body = run.phase == Phase::thinking && run.text.empty() ? ofKind(Body::Kind::skeleton) : answer(run.text);
    answerActions(c, run, canInsert);
    c.busy = CaptureTextRun::running(run.phase);
    if (!run.text.empty()) c.copyText = run.text;
    c.hints = closeOrStop(run.phase);
    return c;
}

CaptureResultCard::Content CaptureResultCard::replace(const CaptureTextRun& run, const AnnotationDocument& document) {
    Content c;
    const std::size_t n = run.replaced().done;
    // The document is compared only once the run has ended, so a run in progress does not count as
    // restored.
    const bool restored = CaptureTextRun::ended(run.phase) && run.restored(document);
    std::vector<Note> base;
    if (restored) {
        base = {note(NoteKind::restored)};
    } else if (n > 0) {
        base = {note(NoteKind::replaced, static_cast<std::int64_t>(n))};
    }
    const Phase shown = run.shownPhase();
    switch (shown) {
        case Phase::thinking:
        case Phase::streaming:
            c.notes = {note(NoteKind::replacing, static_cast<std::int64_t>(n), static_cast<std::int64_t>(run.paragraphs.size()))};
            break;
        // base is empty when nothing was replaced and nothing restored, and the card then says so.
        case Phase::done: c.notes = base.empty() ? std::vector<Note>{note(NoteKind::nothing)} : base; break;
        case Phase::stopped:
            c.notes = {note(NoteKind::stopped)};
            // A stopped run tells both facts, the stop first and then what stands: after three
            // replacements the notes are stopped and replaced 3.
            c.notes.insert(c.notes.end(), base.begin(), base.end());
            break;
        case Phase::failed: c.notes = {note(NoteKind::failed)}; break;
    }
    const std::vector<Replacement> list = replacements(run, run.items);
    // The text of a failed run goes before the replacements here, unlike in marks, where the list
    // comes first. The copy text below is still taken from the list.
    if (shown == Phase::failed && !run.text.empty()) {
        c.body = answer(run.text);
    } else if (!list.empty()) {
        c.body = replaced(list);
    } else {
        c.body = ofKind(shown == Phase::thinking ? Body::Kind::skeleton : Body::Kind::none);
    }
    c.copyText = replacedText(list);
    c.actions = markActions(restored, c.copyText);
    c.primary = Action::copyScreenshot;
    c.busy = CaptureTextRun::running(run.phase);
    // The original can be shown only while replacements stand; this hint comes before close or
    // stop.
    if (n > 0 && !restored) c.hints.push_back(Hint::original);
    c.hints.push_back(CaptureTextRun::ended(run.phase) ? Hint::close : Hint::stop);
    return c;
}

// Pairs each replace item with the original text of its paragraph. The stored index is the
// position in the given items, not in the result: for a step followed by two replacements it is 1
// and 2. Items without a paragraph, or whose paragraph the run cannot find, are left out.
std::vector<CaptureResultCard::Replacement> CaptureResultCard::replacements(const CaptureTextRun& run,
                                                                            const std::vector<CaptureTextItem>& items) {
    std::vector<Replacement> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const CaptureTextItem& item = items[i];
        if (item.tool != Tool::replace || !item.paragraph) continue;
        if (const CaptureTextParagraph* p = run.paragraph(*item.paragraph)) out.push_back({i, p->text, item.text});
    }
    return out;
}

// Joins the new texts with a blank line between them. An empty list gives no text, and markActions
// and review then leave out the copy action.
std::optional<std::string> CaptureResultCard::replacedText(const std::vector<Replacement>& list) {
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) joined += "\n\n";
        joined += list[i].text;
    }
    if (joined.empty()) return std::nullopt;
    return joined;
}

// The body for a version still being written. It takes items, lead and text from the draft, and
// uses the run for the destination and the original paragraphs. Until something can be shown the
// result is a skeleton.
CaptureResultCard::Body CaptureResultCard::draftBody(const CaptureTextRun::Draft& d, const CaptureTextRun& run) {
    switch (run.destination()) {
        case CaptureTextRun::Destination::card: return d.text.empty() ? ofKind(Body::Kind::skeleton) : answer(d.text);
        case CaptureTextRun::Destination::replace: {
            std::vector<Replacement> list = replacements(run, d.items);
            return list.empty() ? ofKind(Body::Kind::skeleton) : replaced(std::move(list));
        }
        case CaptureTextRun::Destination::steps:
        // Steps and marks leave the switch and share the list built below.
        case CaptureTextRun::Destination::marks: break;
    }
    std::vector<Entry> list;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        const CaptureTextItem& item = d.items[i];
        const std::string trimmed = text::trimmingWhitespaceAndNewlines(item.text);
        if (item.tool == Tool::step) {
            // A draft's steps have no numbers yet, so they are pending. They are listed even
            // without text, while the other tools need a note to appear.
            list.push_back({i, item.paragraph, {MarkerKind::pending, 0}, trimmed});
        } else if (auto marker = notedMarker(item.tool); marker && !trimmed.empty()) {
            list.push_back({i, item.paragraph, {*marker, 0}, trimmed});
        }
    }
    if (!list.empty()) return listed(d.lead, std::move(list));
    // A lead without entries is shown as a plain answer.
    if (!d.lead.empty()) return answer(d.lead);
    return ofKind(Body::Kind::skeleton);
}

CaptureResultCard::Content CaptureResultCard::marks(const CaptureTextRun& run, const AnnotationDocument& document, bool canInsert) {
    Content c;
    const std::string trimmedLead = text::trimmingWhitespaceAndNewlines(run.lead);
    const Phase shown = run.shownPhase();
    // A run that produced only words, with no items and no annotations, is treated like an answer
    // card: its actions are open, copy and perhaps insert instead of revert. A lead of nothing but
    // whitespace does not qualify.
    if (run.items.empty() && run.annotationIDs().empty() && !trimmedLead.empty()) {
        switch (shown) {
            case Phase::thinking:
            case Phase::streaming: c.notes = {note(NoteKind::writing)}; break;
            case Phase::done: c.notes = {note(NoteKind::unchanged)}; break;
            case Phase::stopped: c.notes = {note(NoteKind::stopped)}; break;
            case Phase::failed: c.notes = {note(NoteKind::failed)}; break;
        }
        // The body keeps the lead as it came; the text to copy is trimmed.
        c.body = answer(run.lead);
        c.copyText = trimmedLead;
        answerActions(c, run, canInsert);
        c.busy = CaptureTextRun::running(run.phase);
        c.hints = closeOrStop(run.phase);
        return c;
    }
    const std::map<std::size_t, std::int64_t> numbers = run.stepNumbers(document);
    const std::vector<Entry> list = entries(run, numbers);
    const std::set<uuid::Uuid> present = annotationIDs(document);
    // Counts annotations still in the document, not items: a highlight applied as three
    // annotations, one of them deleted since, counts 2. Items that were not applied add nothing.
    const auto countStanding = [&](auto test) {
        std::int64_t total = 0;
        for (std::size_t i = 0; i < run.items.size(); ++i) {
            if (!test(run.items[i].tool)) continue;
            auto it = run.applied.find(i);
            if (it == run.applied.end()) continue;
            for (const auto& id : it->second) total += present.contains(id) ? 1 : 0;
        }
        return total;
    };
    const std::int64_t h = countStanding([](Tool t) { return t == Tool::highlight; });
    const std::int64_t m =
        countStanding([](Tool t) { return t == Tool::box || t == Tool::ellipse || t == Tool::arrow || t == Tool::spotlight; });
    const std::int64_t r = countStanding([](Tool t) { return t == Tool::mosaic; });
    std::vector<Note> counts;
    // The check is needed because minmax_element returns the end iterator for an empty map, which
    // must not be read. Steps numbered 3, 5 and 4 give a note from 3 to 5.
    if (!numbers.empty()) {
        const auto [lo, hi] = std::minmax_element(numbers.begin(), numbers.end(),
                                                  [](const auto& a, const auto& b) { return a.second < b.second; });
        counts.push_back(note(NoteKind::steps, lo->second, hi->second));
    }
    if (h >= 1) counts.push_back(note(NoteKind::highlights, h));
    if (m >= 1) counts.push_back(note(NoteKind::marked, m));
    if (r >= 1) counts.push_back(note(NoteKind::redacted, r));
    const bool restored = CaptureTextRun::ended(run.phase) && run.restored(document);
    // When the original is restored, this single note takes the place of the counts.
    if (restored) counts = {note(NoteKind::restored)};
    bool skeleton = false;
    switch (shown) {
        case Phase::thinking:
            // A lead or a first item is enough to end the skeleton, and the note then changes from
            // reading to writing.
            skeleton = run.items.empty() && run.lead.empty();
            c.notes = {note(skeleton ? NoteKind::reading : NoteKind::writing)};
            break;
        case Phase::streaming: c.notes = {note(NoteKind::writing)}; break;
        case Phase::done: c.notes = counts.empty() ? std::vector<Note>{note(NoteKind::nothing)} : counts; break;
        case Phase::stopped:
            c.notes = {note(NoteKind::stopped)};
            c.notes.insert(c.notes.end(), counts.begin(), counts.end());
            break;
        case Phase::failed: c.notes = {note(NoteKind::failed)}; break;
    }
    if (skeleton) {
        c.body = ofKind(Body::Kind::skeleton);
    } else if (!list.empty() || !run.lead.empty()) {
        // A failed run keeps showing what it had produced. Its text is used only when there is
        // neither an entry nor a lead.
        c.body = listed(run.lead, list);
    } else if (shown == Phase::failed && !run.text.empty()) {
        c.body = answer(run.text);
    } else {
        c.body = ofKind(Body::Kind::none);
    }
    c.copyText = notesText(run.lead, list);
    c.actions = markActions(restored, c.copyText);
    c.primary = Action::copyScreenshot;
    c.busy = CaptureTextRun::running(run.phase);
    c.hints = closeOrStop(run.phase);
    return c;
}

// Shows a version before it is applied. The kind of output decides between a list of replacements
// and a list of marks with the numbers they would get.
CaptureResultCard::Content CaptureResultCard::review(const CaptureTextRun& run, const AnnotationDocument& document) {
    if (!run.review) return ended(run);
    Content c;
    // Busy covers a pending new version as well as a running phase. It turns the ready note into
    // writing and the discard hint into stop, but apply stays among the actions.
    c.busy = run.review->pending.has_value() || CaptureTextRun::running(run.phase);
    Note ready;
    if (run.output == CommandOutputAction::replaceSelection) {
        const std::vector<Replacement> list = replacements(run, run.items);
        c.body = replaced(list);
        c.copyText = replacedText(list);
        ready = note(NoteKind::review, run.review->version, run.review->count);
    } else {
        const std::vector<Entry> list = entries(run, previewNumbers(run, document));
        c.body = listed(run.lead, list);
        c.copyText = notesText(run.lead, list);
        ready = note(NoteKind::reviewMarks, run.review->version, run.review->count);
    }
    // While a version is pending, the constructor replaces this note with making.
    c.notes = {c.busy ? note(NoteKind::writing) : ready};
    if (c.copyText) c.actions.push_back(Action::copy);
    c.actions.push_back(Action::apply);
    c.primary = Action::apply;
    c.hints = {c.busy ? Hint::stop : Hint::discard};
    c.reviewing = true;
    return c;
}

// Lists steps, with or without text, and other marks that have a note. The stored index refers to
// run.items, so it stays right when items in between are skipped.
std::vector<CaptureResultCard::Entry> CaptureResultCard::entries(const CaptureTextRun& run,
                                                                 const std::map<std::size_t, std::int64_t>& numbers) {
    std::vector<Entry> out;
    for (std::size_t i = 0; i < run.items.size(); ++i) {
        const CaptureTextItem& item = run.items[i];
        const std::string trimmed = text::trimmingWhitespaceAndNewlines(item.text);
        if (item.tool == Tool::step) {
            // A step with an entry in numbers shows that number. One that was applied but has no
            // number is gone, and one not yet applied stays pending.
            Entry::Marker marker{MarkerKind::pending, 0};
            if (auto it = numbers.find(i); it != numbers.end()) {
                marker = {MarkerKind::number, it->second};
            } else if (run.applied.contains(i)) {
                marker = {MarkerKind::gone, 0};
            }
            out.push_back({i, item.paragraph, marker, trimmed});
        } else if (auto kind = notedMarker(item.tool); kind && !trimmed.empty()) {
            out.push_back({i, item.paragraph, {*kind, 0}, trimmed});
        }
    }
    return out;
}

// Builds the plain text for copying, one line for the lead and one for each entry. A lead " Do
// this " and step 3 "Open" give "Do this" and, on the next line, "3. Open".
std::optional<std::string> CaptureResultCard::notesText(const std::string& lead, const std::vector<Entry>& list) {
    std::vector<std::string> parts{text::trimmingWhitespaceAndNewlines(lead)};
    for (std::size_t p = 0; p < list.size(); ++p) {
        const Entry& e = list[p];
        switch (e.marker.kind) {
            case MarkerKind::number: parts.push_back(std::to_string(e.marker.number) + ". " + e.text); break;
            case MarkerKind::gone:
            // Without a number of its own, a step takes its position in the list, counted over all
            // entries: a pending step after one highlight becomes "2.".
            case MarkerKind::pending: parts.push_back(std::to_string(p + 1) + ". " + e.text); break;
            default: parts.push_back("\xE2\x80\xA2 " + e.text); break;
        }
    }
    std::string out;
    for (const auto& part : parts) {
        // Skips an empty lead, so the text does not begin with a blank line. Entry lines have at
        // least their prefix and are not empty.
        if (part.empty()) continue;
        if (!out.empty()) out += "\n";
        out += part;
    }
    // No lead and no entries means nothing to copy, and callers then drop the copy action.
    if (out.empty()) return std::nullopt;
    return out;
}

// Numbers the steps under review as a continuation of those in the document. With two steps there,
// the first previewed step gets 3 and the next 4, in the order previewed returns them. Other tools
// use up no number, and the keys are positions in run.items, as entries expects.
std::map<std::size_t, std::int64_t> CaptureResultCard::previewNumbers(const CaptureTextRun& run, const AnnotationDocument& document) {
    std::int64_t n = static_cast<std::int64_t>(std::count_if(document.annotations().begin(), document.annotations().end(),
                                                             [](const Annotation& a) { return a.shape.kind() == AnnotationShape::Kind::step; }));
    std::map<std::size_t, std::int64_t> out;
    for (std::size_t i : run.previewed()) {
        if (run.items[i].tool == Tool::step) out[i] = ++n;
    }
    return out;
}

}  // namespace qel
