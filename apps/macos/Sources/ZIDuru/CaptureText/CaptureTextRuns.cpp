/*
 * Keeps a capture's runs in one list, oldest first: scans from the back yield the newest match,
 * lookups by id from the front the oldest. Progress enters through `apply`, which hands the
 * message to the matching run. `summary`, `follow` and `reopening` compare the ids recorded by the
 * runs with those now in the document, so a mark that has left the document stops counting.
 * Pointers returned here point into the list, so adding or removing a run can invalidate them.
 */
#include "CaptureText/CaptureTextRuns.h"

#include <algorithm>

namespace qel {

namespace {

using Tool = CaptureTextItem::Tool;

// The set drops order and repeats, so two readings compare equal here whatever order their
// paragraphs come in.
std::set<std::string> keys(const std::vector<CaptureTextParagraph>& paragraphs) {
    std::set<std::string> out;
    for (const auto& p : paragraphs) out.insert(p.readingKey());
    return out;
}

}  // namespace

CaptureTextRun* CaptureTextRuns::find(const std::string& id) {
    auto it = std::find_if(runs.begin(), runs.end(), [&](const CaptureTextRun& r) { return r.id == id; });
    return it == runs.end() ? nullptr : &*it;
}

const CaptureTextRun* CaptureTextRuns::run(const std::string& id) const {
    auto it = std::find_if(runs.begin(), runs.end(), [&](const CaptureTextRun& r) { return r.id == id; });
    return it == runs.end() ? nullptr : &*it;
}

// With an unknown id `change` is not called. It receives a reference into `runs`, so it must not
// add or remove runs itself.
void CaptureTextRuns::update(const std::string& id, const std::function<void(CaptureTextRun&)>& change) {
    if (CaptureTextRun* r = find(id)) change(*r);
}

const CaptureTextRun* CaptureTextRuns::running() const {
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (CaptureTextRun::running(it->phase)) return &*it;
    }
    return nullptr;
}

const CaptureTextRun* CaptureTextRuns::reviewing() const {
    return !runs.empty() && runs.back().awaitsApply() ? &runs.back() : nullptr;
}

bool CaptureTextRuns::apply(const CaptureTextProgressParams& params, const AnnotationDocument& document,
                            std::optional<bool> copied, const UuidSource& uuids) {
    CaptureTextRun* r = find(params.runId);
    // The null test comes first, so the message reaches a run only when its id matched; from there
    // the run's own result is passed on.
    return r != nullptr && r->apply(params, document, copied, uuids);
}

void CaptureTextRuns::remove(const std::string& id) {
    std::erase_if(runs, [&](const CaptureTextRun& r) { return r.id == id; });
}

// A `keeping` id that matches no run protects nothing, so every run awaiting acceptance goes.
std::vector<std::string> CaptureTextRuns::dropReplacedReviews(std::optional<std::string> keeping) {
    if (!keeping) {
        if (runs.empty()) return {};
        keeping = runs.back().id;
    }
    std::vector<std::string> dropped;
    for (const auto& r : runs) {
        // Unlike `awaitsApply`, this does not ask for a review, so a gated run that has no review
        // yet is dropped too.
        if (r.gated && !r.accepted && r.id != *keeping) dropped.push_back(r.id);
    }
    std::erase_if(runs, [&](const CaptureTextRun& r) { return std::find(dropped.begin(), dropped.end(), r.id) != dropped.end(); });
    return dropped;
}

std::set<uuid::Uuid> CaptureTextRuns::annotationIDs(const AnnotationDocument& document) const {
    std::set<uuid::Uuid> drawn;
    for (const auto& r : runs) {
        const auto ids = r.annotationIDs();
        drawn.insert(ids.begin(), ids.end());
    }
    // Walking the document rather than the recorded ids leaves out marks that a run drew but the
    // document no longer holds.
    std::set<uuid::Uuid> out;
    for (const auto& a : document.annotations()) {
        if (drawn.contains(a.id)) out.insert(a.id);
    }
    return out;
}

CaptureTextDockSummary CaptureTextRuns::summary(const AnnotationDocument& document) const {
    const std::set<uuid::Uuid> present = qel::annotationIDs(document);
    CaptureTextDockSummary out;
    for (const auto& r : runs) {
        for (const auto& [i, ids] : r.applied) {
            // `applied` is keyed by item index, so an index past the end of the current items is
            // skipped before `items[i]` is read.
            if (i >= r.items.size()) continue;
            const auto e = static_cast<std::size_t>(std::count_if(ids.begin(), ids.end(), [&](const uuid::Uuid& u) { return present.contains(u); }));
            if (e == 0) continue;
            switch (r.items[i].tool) {
                // A replace item counts once however many of its annotations stand, while the
                // other tools add each one. With two standing ids, a replace item adds 1 to
                // `translations` and a step item adds 2 to `steps`.
                case Tool::replace: out.translations += 1; break;
                case Tool::step: out.steps += e; break;
                case Tool::highlight: out.highlights += e; break;
                case Tool::mosaic: out.redactions += e; break;
                case Tool::box:
                case Tool::ellipse:
                case Tool::arrow:
                case Tool::spotlight: out.marks += e; break;
            }
        }
    }
    if (const CaptureTextRun* r = running()) {
        // Replacement progress is shown only for a replacing run with no pending review; any other
        // working run shows as reading.
        if (r->output != CommandOutputAction::replaceSelection || r->remaking()) {
            out.running = CaptureTextDockSummary::Reading{};
        } else {
            const auto replaced = r->replaced();
            out.running = CaptureTextDockSummary::Replacing{replaced.done, replaced.total};
        }
    }
    return out;
}

std::vector<CaptureTextRuns::Following> CaptureTextRuns::follow(const AnnotationDocument& document) {
    const std::set<uuid::Uuid> ids = qel::annotationIDs(document);
    std::vector<Following> out;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        if (!runs[k].review) continue;
        CaptureTextRun* first = find(runs[k].id);
        if (auto v = first->follow(ids)) out.push_back({first->id, *v});
    }
    return out;
}

std::optional<CaptureTextRun> CaptureTextRuns::again(const std::string& commandId, CommandOutputAction output,
                                                     const std::vector<CaptureTextParagraph>& reading) const {
    if (commandId == CaptureTextRun::kAskID) return std::nullopt;
    const std::set<std::string> wanted = keys(reading);
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        // The size test is needed beside the key sets because sets hide repeats: keys A, A, B and
        // A, B give the same set, but 3 and 2 paragraphs do not match.
        if (it->commandId != commandId || it->output != output || !it->versioned() || it->paragraphs.size() != reading.size()) {
            continue;
        }
        std::vector<CaptureTextParagraph> mine;
        for (const auto& p : it->paragraphs) mine.push_back(p.paragraph);
        if (keys(mine) == wanted) return *it;
    }
    return std::nullopt;
}

bool CaptureTextRuns::reopens() const {
    // Every run is checked for pending acceptance, not just the last as in `reviewing`, so an
    // older one also blocks reopening.
    return running() == nullptr && std::none_of(runs.begin(), runs.end(), [](const CaptureTextRun& r) { return r.awaitsApply(); });
}

std::optional<CaptureTextRun> CaptureTextRuns::reopening(Point point, const AnnotationDocument& document) const {
    if (!reopens()) return std::nullopt;
    const std::set<uuid::Uuid> ids = qel::annotationIDs(document);
    const std::optional<uuid::Uuid> hit = document.hit(point, 2);
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (!it->review) continue;
        for (const auto& [i, entry] : it->applied) {
            if (i >= it->items.size()) continue;
            // One surviving annotation is enough: if an item drew two and one was deleted, its
            // paragraph still reopens the run. With none left, a click on the paragraph finds
            // nothing through this item.
            const bool stands = std::any_of(entry.begin(), entry.end(), [&](const uuid::Uuid& u) { return ids.contains(u); });
            if (!stands) continue;
            const bool hitHere = hit && std::find(entry.begin(), entry.end(), *hit) != entry.end();
            const auto& paragraphId = it->items[i].paragraph;
            const CaptureTextParagraph* p = paragraphId ? it->paragraph(*paragraphId) : nullptr;
            // A click inside the paragraph's box counts even when it misses the mark or hits
            // another annotation. An item without a known paragraph can be reached only through
            // its own marks.
            if (hitHere || (p != nullptr && p->box.contains(point))) return *it;
        }
    }
    return std::nullopt;
}

// Stricter than `reopening`: the point must hit an annotation, and a paragraph's box does not
// count.
std::optional<std::string> CaptureTextRuns::mark(Point point, const AnnotationDocument& document) const {
    if (!reopens()) return std::nullopt;
    const std::optional<uuid::Uuid> hit = document.hit(point, 2);
    if (!hit) return std::nullopt;
    const Annotation* a = document.find(*hit);
    if (a == nullptr) return std::nullopt;
    using Kind = AnnotationShape::Kind;
    // The kind is tested before the runs are searched, so a line, pen, text or mosaic brush
    // annotation gives no result even if a run has recorded its id.
    switch (a->shape.kind()) {
        case Kind::rectangle:
        case Kind::ellipse:
        case Kind::arrow:
        case Kind::highlighter:
        case Kind::mosaic:
        case Kind::step:
        case Kind::spotlight: break;
        case Kind::line:
        case Kind::pen:
        case Kind::text:
        case Kind::mosaicBrush: return std::nullopt;
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        if (it->review && it->annotationIDs().contains(*hit)) return it->id;
    }
    return std::nullopt;
}

}  // namespace qel
