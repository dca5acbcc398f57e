/*
 * Follows one assistant run from the paragraphs it sends, through its progress messages, to the
 * marks it has in the document. apply takes in each message, and show decides whether marks
 * already drawn can stay or must be superseded. The caller then draws what unapplied lists and
 * reports the ids to landed, which closes that round. Each version fully drawn is kept in
 * landings, so follow can return to it when the document shows that version's marks again. Nothing
 * here edits the document; it is only read to see which ids are still present.
 */
#include "CaptureText/CaptureTextRun.h"

#include <algorithm>
#include <cctype>
#include <tuple>
#include <utility>

#include "CaptureText/CaptureTextBudget.h"

namespace qel {

namespace {

using Tool = CaptureTextItem::Tool;

CaptureTextRun::Phase phaseOf(CaptureTextProgressParams::State state) {
    switch (state) {
        case CaptureTextProgressParams::State::thinking: return CaptureTextRun::Phase::thinking;
        case CaptureTextProgressParams::State::streaming: return CaptureTextRun::Phase::streaming;
        case CaptureTextProgressParams::State::done: return CaptureTextRun::Phase::done;
        case CaptureTextProgressParams::State::stopped: return CaptureTextRun::Phase::stopped;
        case CaptureTextProgressParams::State::failed: return CaptureTextRun::Phase::failed;
    }
    // A state outside the known ones counts as failed.
    return CaptureTextRun::Phase::failed;
}

// Tells whether a result merely grew. The indices in applied then still point at the same items,
// so drawn marks can stay; an empty prefix fits any list.
bool beginsWith(const std::vector<CaptureTextItem>& list, const std::vector<CaptureTextItem>& prefix) {
    if (prefix.size() > list.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (!(list[i] == prefix[i])) return false;
    }
    return true;
}

bool sameItems(const std::vector<CaptureTextItem>& a, const std::vector<CaptureTextItem>& b) {
    return a.size() == b.size() && beginsWith(a, b);
}

// Being a set, this ignores order and repeats: two readings with the same paragraphs in another
// order compare as equal in rescope.
std::set<std::string> readingKeys(const std::vector<CaptureTextParagraph>& paragraphs) {
    std::set<std::string> out;
    for (const auto& p : paragraphs) out.insert(p.readingKey());
    return out;
}

// A template because the two events have their own paragraph types with the same fields. Bounds
// are left out when there is no selection to measure against or the budget code gives none for the
// box.
template <class Paragraph>
std::vector<Paragraph> payloadParagraphs(const std::vector<CaptureTextRun::Paragraph>& paragraphs,
                                         const std::optional<Rect>& selection) {
    std::vector<Paragraph> out;
    out.reserve(paragraphs.size());
    for (const auto& p : paragraphs) {
        Paragraph entry;
        entry.id = p.id;
        entry.text = p.paragraph.text;
        if (selection) {
            if (auto b = CaptureTextBudget::normalizedBounds(p.paragraph.box, *selection)) {
                entry.bounds = typename Paragraph::Bounds{b->x1, b->y1, b->x2, b->y2};
            }
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// Callers cut their list to this count, so it is the last paragraphs that are dropped.
std::size_t fittingCount(const std::vector<CaptureTextRun::Paragraph>& candidates) {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(candidates.size());
    for (const auto& c : candidates) entries.emplace_back(c.id, c.paragraph.text);
    return CaptureTextBudget::fitting(entries);
}

}  // namespace

std::set<uuid::Uuid> annotationIDs(const AnnotationDocument& document) {
    std::set<uuid::Uuid> out;
    for (const auto& a : document.annotations()) out.insert(a.id);
    return out;
}

// --- landings record ---

const CaptureTextLandings::Landing* CaptureTextLandings::find(std::int64_t version) const {
    auto it = landings.find(version);
    return it == landings.end() ? nullptr : &it->second;
}

std::optional<std::int64_t> CaptureTextLandings::version(const std::set<uuid::Uuid>& ids) const {
    std::optional<std::int64_t> best;
    std::size_t bestOverlap = 0;
    for (const auto& [v, landing] : landings) {  // ascending: a later equal overlap is the larger version
        // The current version is passed over, since follow asks only after finding none of the
        // run's present ids.
        if (current && *current == v) continue;
        std::set<uuid::Uuid> mine;
        for (const auto& [item, list] : landing.applied) mine.insert(list.begin(), list.end());
        std::size_t overlap = 0;
        for (const auto& id : mine) overlap += ids.contains(id) ? 1 : 0;
        // At least one shared id is needed, or a document without marks of this run would match a
        // version.
        if (overlap > 0 && overlap >= bestOverlap) {
            best = v;
            bestOverlap = overlap;
        }
    }
    return best;
}

// --- the run ---

CaptureTextRun::CaptureTextRun(std::string id_, std::string commandId_, std::string command_, CaptureTextScope scope_,
                               const std::vector<CaptureTextParagraph>& given, CommandOutputAction output_,
                               std::optional<Rect> bounds, const UuidSource& uuids)
    : id(std::move(id_)),
      commandId(std::move(commandId_)),
      command(std::move(command_)),
      scope(scope_),
      selectionBounds(bounds),
      burst(uuids()),
      output(output_) {
    std::vector<Paragraph> candidates;
    candidates.reserve(given.size());
    for (std::size_t i = 0; i < given.size(); ++i) candidates.push_back({paragraphID(i), given[i]});
    // Only what fits one payload is sent: the page refuses an over-budget run outright.
    candidates.resize(fittingCount(candidates));
    // Filled after the cut, so placeable later rejects items that name a paragraph which was never
    // sent.
    for (const auto& p : candidates) known[p.id] = p.paragraph;
    paragraphs = std::move(candidates);
}

std::string CaptureTextRun::mintID(const UuidSource& uuids) {
    std::string text = uuids().text();
    // The cast matters: tolower is undefined for negative values, which a plain char may hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "ct-" + text;
}

std::string CaptureTextRun::paragraphID(std::size_t index) { return CaptureTextBudget::paragraphID(index); }

CaptureTextRun::Destination CaptureTextRun::destinationOf(CommandOutputAction output) {
    switch (output) {
        case CommandOutputAction::replaceSelection: return Destination::replace;
        case CommandOutputAction::insertAfterSelection: return Destination::steps;
        case CommandOutputAction::annotate: return Destination::marks;
        case CommandOutputAction::panel:
        case CommandOutputAction::card:
        case CommandOutputAction::insertAtCursor:
        case CommandOutputAction::copy: return Destination::card;
    }
    return Destination::card;
}

// Decides which tools may mark the document for a destination. The card destination matches none
// of them, so such a run never has anything unapplied.
bool CaptureTextRun::draws(Destination destination, Tool tool) {
    switch (tool) {
        case Tool::replace: return destination == Destination::replace;
        case Tool::step: return destination == Destination::steps || destination == Destination::marks;
        case Tool::highlight:
        case Tool::box:
        case Tool::ellipse:
        case Tool::arrow:
        case Tool::spotlight:
        case Tool::mosaic: return destination == Destination::marks;
    }
    return false;
}

CaptureTextItem CaptureTextRun::item(std::string paragraph, Tool tool, std::optional<std::string> phrase, std::string text) {
    CaptureTextItem out;
    out.tool = tool;
    out.paragraph = std::move(paragraph);
    out.phrase = std::move(phrase);
    out.text = std::move(text);
    return out;
}

const CaptureTextParagraph* CaptureTextRun::paragraph(const std::string& paragraphId) const {
    auto it = known.find(paragraphId);
    return it == known.end() ? nullptr : &it->second;
}

CaptureTextRun::Phase CaptureTextRun::shownPhase() const {
    // Once a version is up for review, an ended run shows as done whatever phase it ended in.
    return review && ended(phase) ? Phase::done : phase;
}

bool CaptureTextRun::versioned() const { return review && (ended(phase) || review->pending.has_value()); }

// --- sending ---

CaptureTextActionEvent::Reading CaptureTextRun::reading(const std::vector<FileRef>& files) const {
    CaptureTextActionEvent::Reading out;
    out.scope = scope.kind == CaptureTextScope::Kind::picked ? CaptureTextActionEvent::Reading::Scope::picked
                                                             : CaptureTextActionEvent::Reading::Scope::all;
    out.paragraphs = payloadParagraphs<CaptureTextActionEvent::Reading::Paragraph>(paragraphs, selectionBounds);
    out.files = files;
    return out;
}

CaptureTextRunEvent CaptureTextRun::event(CaptureTextRunEvent::Surface surface, std::optional<std::string> reportedCommand,
                                          std::optional<std::string> question, std::optional<CommandArguments> arguments,
                                          const std::vector<FileRef>& files) const {
    CaptureTextRunEvent out;
    out.runId = id;
    out.surface = surface;
    out.commandId = std::move(reportedCommand);
    out.question = std::move(question);
    out.arguments = std::move(arguments);
    out.scope = scope.bridge();
    out.paragraphs = payloadParagraphs<CaptureTextRunEvent::Paragraph>(paragraphs, selectionBounds);
    out.files = files;
    return out;
}

// Swaps the paragraphs for a new reading and returns those kept. None means that nothing changed
// or the reading was refused, and the run is then untouched.
std::optional<std::vector<CaptureTextRun::Paragraph>> CaptureTextRun::rescope(const std::vector<CaptureTextParagraph>& given,
                                                                              CaptureTextScope newScope,
                                                                              std::optional<Rect> bounds) {
    // Going on without paragraphs is possible only for the ask command, and only when its output
    // doesn't have to be placed at a paragraph.
    if (given.empty() && !(commandId == kAskID && destination() != Destination::replace && destination() != Destination::steps)) {
        return std::nullopt;
    }
    // Bounds that aren't given count as unchanged, and the old ones stay in force below.
    const bool sameBounds = !bounds || (selectionBounds && selectionBounds->equalTo(*bounds));
    std::vector<CaptureTextParagraph> current;
    for (const auto& p : paragraphs) current.push_back(p.paragraph);
    if (readingKeys(given) == readingKeys(current) && sameBounds && newScope == scope) return std::nullopt;

    std::map<std::string, std::string> keys;
    // Paragraphs seen before keep their id, so items already received still point at the right
    // ones. A new paragraph takes the next number: with three known, it becomes p4.
    for (const auto& [knownId, p] : known) keys.emplace(p.readingKey(), knownId);
    std::size_t next = known.size();
    std::vector<Paragraph> candidates;
    for (const auto& p : given) {
        const std::string key = p.readingKey();
        auto it = keys.find(key);
        if (it == keys.end()) {
            it = keys.emplace(key, "p" + std::to_string(next + 1)).first;
            ++next;
        }
        candidates.push_back({it->second, p});
    }
    candidates.resize(fittingCount(candidates));
    // Earlier entries stay in known even when the new reading leaves them out, because older items
    // and landings may still name them.
    for (const auto& c : candidates) known[c.id] = c.paragraph;
    paragraphs = candidates;
    scope = newScope;
    if (bounds) selectionBounds = bounds;
    return candidates;
}

// --- landings ---

std::set<uuid::Uuid> CaptureTextRun::annotationIDs() const {
    std::set<uuid::Uuid> out;
    for (const auto& [item, ids] : applied) out.insert(ids.begin(), ids.end());
    return out;
}

std::vector<std::size_t> CaptureTextRun::drawable(bool ignoringGate) const {
    std::vector<std::size_t> out;
    // Before acceptance a gated run has nothing to draw; only previewed looks past the gate.
    if (!ignoringGate && gated && !accepted) return out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // An entry in applied is enough to skip the item, even one with no ids.
        if (draws(destination(), items[i].tool) && !applied.contains(i)) out.push_back(i);
    }
    return out;
}

std::vector<std::size_t> CaptureTextRun::unapplied() const { return drawable(false); }

std::vector<std::size_t> CaptureTextRun::previewed() const {
    if (!(gated && !accepted && review)) return {};
    return drawable(true);
}

CaptureTextRun::Replaced CaptureTextRun::replaced() const {
    Replaced out{0, paragraphs.size()};
    for (const auto& [i, ids] : applied) {
        // applied may hold indices past the end, because apply can empty the items while the drawn
        // marks are still recorded.
        if (i < items.size() && items[i].tool == Tool::replace) ++out.done;
    }
    return out;
}

// True when each item that should be drawn has landed and none of its marks has been removed. A
// run with nothing to draw passes as well.
bool CaptureTextRun::allAppliedStand(const AnnotationDocument& document) const {
    const std::set<uuid::Uuid> present = qel::annotationIDs(document);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!draws(destination(), items[i].tool)) continue;
        auto it = applied.find(i);
        if (it == applied.end()) return false;
        for (const auto& id : it->second) {
            if (!present.contains(id)) return false;
        }
    }
    return true;
}

// True only if the run had marks and the document now holds none of them, as after an undo; one
// mark left is enough to say no.
bool CaptureTextRun::restored(const AnnotationDocument& document) const {
    const std::set<uuid::Uuid> mine = annotationIDs();
    if (mine.empty()) return false;
    for (const auto& a : document.annotations()) {
        if (mine.contains(a.id)) return false;
    }
    return true;
}

std::map<std::size_t, std::int64_t> CaptureTextRun::stepNumbers(const AnnotationDocument& document) const {
    std::map<uuid::Uuid, std::int64_t> positions;  // the first step annotation with an id wins
    std::int64_t position = 0;
    for (const auto& a : document.annotations()) {
        // All steps in the document are counted, not just this run's, since the badges share one
        // numbering.
        if (a.shape.kind() == AnnotationShape::Kind::step) positions.emplace(a.id, ++position);
    }
    std::map<std::size_t, std::int64_t> out;
    for (const auto& [i, ids] : applied) {
        if (i >= items.size() || items[i].tool != Tool::step) continue;
        for (const auto& id : ids) {
            if (auto it = positions.find(id); it != positions.end()) {
                // Positions start at 1, hence the minus 1: the third step with a start index of 5
                // shows 7.
                out[i] = it->second + document.stepStartIndex - 1;
                break;
            }
        }
    }
    return out;
}

void CaptureTextRun::accept() {
    // Acceptance needs a version to accept. From then on unapplied returns the items that were
    // held back.
    if (gated && !accepted && review) accepted = true;
}

// Call this after the result of drawing is in the document, because it forgets which marks were to
// be removed and which ids to reuse.
void CaptureTextRun::landed(const std::vector<Produced>& produced) {
    superseded.clear();
    redrawn.clear();
    for (const auto& p : produced) {
        if (p.item < items.size()) applied[p.item] = p.ids;
    }
    remember();
}

void CaptureTextRun::remember() {
    // Only a complete state is recorded: a version must exist, be the one shown, have passed the
    // gate and have nothing left to remove or draw. A half-drawn version would make follow bring
    // back items whose marks never existed.
    if (!review || following || (gated && !accepted) || !superseded.empty() || !unapplied().empty()) return;
    landings.landings[review->version] = {lead, items, applied};
    landings.current = review->version;
}

void CaptureTextRun::reapply(const AnnotationDocument& document, const UuidSource& uuids) {
    if (!restored(document)) return;
    // The ids move to redrawn and applied is emptied, so the items count as unapplied and are
    // drawn again under their former ids. Landings recorded with those ids then still match the
    // document.
    redrawn = applied;
    applied.clear();
    burst = uuids();
}

// Brings the run in line with a document whose marks changed outside it, given the ids now
// present. It returns the version followed, or none if nothing matched or the match is the version
// under review.
std::optional<std::int64_t> CaptureTextRun::follow(const std::set<uuid::Uuid>& ids) {
    if (!review || (gated && !accepted) || !superseded.empty()) return std::nullopt;
    // While a single mark of the shown items is present, the run is already in step.
    for (const auto& mine : annotationIDs()) {
        if (ids.contains(mine)) return std::nullopt;
    }
    const std::optional<std::int64_t> v = landings.version(ids);
    const CaptureTextLandings::Landing* landing = v ? landings.find(*v) : nullptr;
    if (landing == nullptr) {
        // No known version is in the document, so none may count as current; show then treats the
        // next version's marks as not landed.
        landings.current.reset();
        return std::nullopt;
    }
    lead = landing->lead;
    items = landing->items;
    applied = landing->applied;
    shownVersion = v;
    landings.current = v;
    following = *v == review->version ? std::nullopt : v;
    return following;
}

// --- progress ---

std::vector<CaptureTextItem> CaptureTextRun::placeable(const std::vector<CaptureTextItem>& list) const {
    std::vector<CaptureTextItem> out;
    for (const auto& item : list) {
        // An item tied to a paragraph needs one that is known; a free item needs a point or
        // coordinates, or there is nowhere to put it.
        const bool keep = item.paragraph ? known.contains(*item.paragraph) : (item.point || item.coords);
        if (keep) out.push_back(item);
    }
    return out;
}

// Takes over new items and returns whether they have to be drawn from scratch. If items A and B
// are drawn and A, B, C arrive in the same version, the marks stay and only C is left to draw; if
// A, X arrive, all old marks are superseded.
bool CaptureTextRun::show(const std::vector<CaptureTextItem>& fresh, const AnnotationDocument& document, bool initialVersion,
                          bool versionChanged, const UuidSource& uuids) {
    const std::set<uuid::Uuid> present = qel::annotationIDs(document);
    const std::set<uuid::Uuid> mine = annotationIDs();
    // Also true when the run has no marks yet.
    const bool standing = std::all_of(mine.begin(), mine.end(), [&](const uuid::Uuid& u) { return present.contains(u); });
    bool afresh = false;
    if (sameItems(fresh, items)) {
        // Unchanged items are redrawn for a new version, or for the initial one, only if a mark is
        // missing. A repeated message for a later version already shown leaves removed marks
        // removed.
        afresh = versionChanged ? !standing : (initialVersion && !applied.empty() && !standing);
    } else if (initialVersion) {
        afresh = !standing || !beginsWith(fresh, items);
    } else {
        // True when the marks last recorded as landed don't belong to the version now arriving.
        const bool landedOther =
            review ? (!landings.current || *landings.current != review->version) : landings.current.has_value();
        afresh = !allAppliedStand(document) || versionChanged || landedOther || !beginsWith(fresh, items);
    }
    if (afresh) {
        // Old ids collect here until landed clears them, so several changes between two drawings
        // lose none. redrawn is emptied too, as its ids belong to the former items and mustn't
        // pass to new ones.
        superseded.insert(mine.begin(), mine.end());
        applied.clear();
        redrawn.clear();
        burst = uuids();
    }
    items = fresh;
    return afresh;
}

bool CaptureTextRun::apply(const CaptureTextProgressParams& params, const AnnotationDocument& document,
                           std::optional<bool> copiedNow, const UuidSource& uuids) {
    // Messages for other runs change nothing, and false tells the caller so.
    if (params.runId != id) return false;
    output = params.output;
    phase = phaseOf(params.state);
    text = params.text;
    gated = params.awaitsApply;
    review = params.review;
    // While a further version is pending, its partial text and items go into the draft, so the
    // version under review stays in place. The draft is rebuilt with each message and is empty if
    // the message has none.
    if (review && review->pending) {
        Draft d;
        if (params.draft) {
            d.text = params.draft->text;
            if (params.draft->result) {
                d.lead = params.draft->result->lead;
                d.items = placeable(params.draft->result->items);
            }
        }
        draft = std::move(d);
    } else {
        draft.reset();
    }
    // While an older version is followed, messages about another one mustn't overwrite its items;
    // phase, text and review above are still updated.
    const bool holding = following && (!review || review->version != *following);
    if (!holding) {
        if (!params.result) {
            if (running(phase)) {
                lead.clear();
                items.clear();
            }
        } else {
            following.reset();
            // Both flags compare with the former shownVersion and so must be worked out before it
            // is replaced. Without a review it stays empty, so each result of such a run counts as
            // initial.
            const bool initialVersion = !shownVersion.has_value();
            const bool versionChanged = shownVersion && review && review->version != *shownVersion;
            shownVersion = review ? std::optional(review->version) : std::nullopt;
            lead = params.result->lead;
            std::vector<CaptureTextItem> fresh = placeable(params.result->items);
            const Destination d = destination();
            // Results held behind the gate, or meant for a card, only replace the items; no drawn
            // mark is superseded on their account.
            const bool marks = (d == Destination::replace || d == Destination::steps || d == Destination::marks) && (!gated || accepted);
            if (marks) {
                show(fresh, document, initialVersion, versionChanged, uuids);
            } else {
                items = std::move(fresh);
            }
        }
    }
    // Remembers which version was copied, with 1 standing in when there is no review.
    if (copiedNow.value_or(false)) copied = review ? review->version : 1;
    // Covers a version whose marks already stand, since it leaves nothing to draw before it can be
    // recorded.
    if (allAppliedStand(document)) remember();
    return true;
}

bool operator==(const CaptureTextRun& a, const CaptureTextRun& b) {
    // The bounds are compared through equalTo, apart from the other fields. Presence is checked
    // first, so the second value is read only when both exist.
    const bool boundsEqual = a.selectionBounds.has_value() == b.selectionBounds.has_value() &&
                             (!a.selectionBounds || a.selectionBounds->equalTo(*b.selectionBounds));
    const auto fields = [](const CaptureTextRun& r) {
        return std::tie(r.id, r.commandId, r.command, r.scope, r.paragraphs, r.burst, r.output, r.phase, r.text, r.lead, r.items,
                        r.review, r.draft, r.gated, r.accepted, r.copied, r.applied, r.superseded, r.landings, r.redrawn, r.known,
                        r.following, r.shownVersion);
    };
    return boundsEqual && fields(a) == fields(b);
}

}  // namespace qel
